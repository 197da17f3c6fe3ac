/*
 * Builds the fineStats component, keeping the simulator pointer and a two-resolution histogram of
 * queue lengths.
 */
#include "Trellis/Detailed/OspreyFineStats.h"

OspreyFineStats::OspreyFineStats(Component* sim)
    : Component(sim, "fineStats"), simulator(sim), queueLength(TwoResolutionBuckets(1, 100, 100, 500)) {}

OspreyFineStats::~OspreyFineStats() {}
