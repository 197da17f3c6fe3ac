// The definitions of UncachedOspreyDomain.h. The domain of the uncached
// processing element.
#include "Trellis/Detailed/Structure/UncachedOspreyDomain.h"

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Util/Assert.h"

UncachedOspreyDomain::UncachedOspreyDomain(Component* parent, OspreyDomainOptions* options)
    : OspreyDomain(parent, options, "UncachedDomain") {
  JoinClass(Trellis::UncachedDomainComponent);
}

UncachedOspreyDomain::~UncachedOspreyDomain() {}

void UncachedOspreyDomain::ReceiveMessage(MessageConstRef /*m*/) {
  TRELLIS_ASSERT(0 && "nothing may send to the uncached domain");
}
