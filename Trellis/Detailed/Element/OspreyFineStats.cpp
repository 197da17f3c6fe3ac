// The definitions of OspreyFineStats.h. A per-cycle statistics hook of the
// detailed simulator ("fineStats").
#include "Trellis/Detailed/Element/OspreyFineStats.h"

OspreyFineStats::OspreyFineStats(Component* sim)
    : Component(sim, "fineStats"), simulator(sim), queueLength(TwoResolutionBuckets::Standard()) {}

OspreyFineStats::~OspreyFineStats() {}
