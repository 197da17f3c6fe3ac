#include "Trellis/Detailed/Element/OspreyFineStats.h"

OspreyFineStats::OspreyFineStats(Component* sim)
    : Component(sim, "fineStats"), simulator(sim), queueLength(TwoResolutionBuckets::Standard()) {}

OspreyFineStats::~OspreyFineStats() {}
