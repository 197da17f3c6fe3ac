#pragma once
// The cluster of the uncached domain: an OspreyCluster named
// "UncachedCluster" under the simulator, with the shared "cluster" options,
// no domains, switch, store buffer or L2, at location (0, 0). Nothing may
// send to it.
#include <string>

#include "Trellis/Detailed/Cluster/OspreyCluster.h"

class UncachedOspreyCluster : public OspreyCluster {
 public:
  UncachedOspreyCluster(Component* simulator, OspreyClusterOptions* options, const std::string& name);
  ~UncachedOspreyCluster() override;

  // An assertion failure, always.
  void ReceiveMessage(MessageConstRef m) override;
};
