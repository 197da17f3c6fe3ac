#pragma once
// The domain of the uncached processing element: built with the domain's
// constructor under the uncached cluster, named "UncachedDomain", in no grid,
// registered with no switch, holding no processing elements in its list. It
// carries the class bits of a domain and of the uncached domain (its class
// is the latter). Nothing may send to it.
#include <string>

#include "Trellis/Detailed/Structure/OspreyDomain.h"

class UncachedOspreyDomain : public OspreyDomain {
 public:
  // parent: the uncached cluster, which the builder then gives to
  // SetCluster; or another kind of parent (test rigs), with no cluster.
  UncachedOspreyDomain(Component* parent, OspreyDomainOptions* options);
  ~UncachedOspreyDomain() override;

  // An assertion failure, always.
  void ReceiveMessage(MessageConstRef m) override;
};
