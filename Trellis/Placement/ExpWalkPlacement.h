#pragma once
// The request side of the walking placements "exp4" and "exp6": each
// request puts the instance on the PE under the walker of its instance
// number, evicts a resident of a full PE, records the placement in the
// layout and moves the walker one step. Strategy is the placement itself
// (it holds threadLocations, the walker of each instance number placed so
// far, made at its first placement, each with its own Next).
#include <cstdint>

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Placement/PlacementEviction.h"
#include "Util/Assert.h"

template <class Strategy>
class ExpWalkPlacement : public OspreyPlacementStrategy {
 public:
  using OspreyPlacementStrategy::OspreyPlacementStrategy;

  void RequestPlacement(PlacementRequest::ConstRef req) override {
    OspreyInstructionState* inst = req->instToPlace;
    inst->Place();
    auto& walkers = static_cast<Strategy*>(this)->threadLocations;
    TRELLIS_ASSERT(inst->thread >= 0);
    auto& walker = walkers[static_cast<uint32_t>(inst->thread)];
    OspreyProcessingElement* pe = walker.GetPE();
    layout->Assign(inst->inst->id, walker.GetPELocation());
    OspreyInstructionState* victim = nullptr;
    if (pe->instructions.size() >= VirtualInstructions()) victim = FindPlacementVictim(pe->instructions);
    walker.Next();
    PlacementResponse::ConstRef response(new PlacementResponse(req, victim, pe, COMPULSORY_LOAD_REQUIRED));
    req->client->RequestPlacement_RETURN(response);
  }
};
