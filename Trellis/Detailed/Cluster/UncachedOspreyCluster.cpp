// The definitions of UncachedOspreyCluster.h. The cluster of the uncached
// domain.
#include "Trellis/Detailed/Cluster/UncachedOspreyCluster.h"

#include "Util/Assert.h"

UncachedOspreyCluster::UncachedOspreyCluster(Component* simulator, OspreyClusterOptions* options,
                                             const std::string& name)
    : OspreyCluster(simulator, options, name) {}

UncachedOspreyCluster::~UncachedOspreyCluster() {}

void UncachedOspreyCluster::ReceiveMessage(MessageConstRef /*m*/) {
  TRELLIS_ASSERT(0 && "nothing may send to the uncached cluster");
}
