#pragma once
// What the walking placements "exp4" and "exp6" share: the start of the run
// (StartWalks) and the request side, where each request puts the instance on the PE under the walker of its instance
// number, evicts a resident of a full PE, records the placement in the
// layout and moves the walker one step. Strategy is the placement itself
// (it holds threadLocations, the walker of each instance number placed so
// far, made at its first placement, each with its own Next).
#include <algorithm>
#include <cstdint>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Placement/PlacementEviction.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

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

 protected:
  // The start of the run of the strategy called name: checks the grid and
  // the instruction slices, says how a walker is made (when its instance
  // number is first placed: Strategy::ThreadLocation of the instance number,
  // the virtual instructions, the slices, the grid, its geometry and snake)
  // and sizes the layout to the largest application set up so far.
  void StartWalks(SimpleSimulator::Application* application, const char* name, bool snake) {
    RequireWalkableGrid(name);
    const uint32_t slices = simulator->VirtualInstructionSlices();
    if (slices == 0)
      SIM_CRASH("placement \"%s\" needs at least one instruction slice (-sim/PE/virtualInstructionSlices is 0)", name);
    const PlacementGeometry g = Geometry();
    const uint32_t virtualInstructions = VirtualInstructions();
    OspreySubstrate* const grid = substrate;
    auto& walkers = static_cast<Strategy*>(this)->threadLocations;
    if (!walkers.HasMaker())
      walkers.SetMaker([=](uint32_t t) {
        return typename Strategy::ThreadLocation(static_cast<int32_t>(t), virtualInstructions, slices, grid, g, snake);
      });
    // Every application's instructions are recorded in the one layout: it
    // grows to the largest application set up so far and never shrinks.
    const int n = static_cast<int>(application->instructions->instructions.size());
    layout->Reset(std::max(n, layout->SizeOfVectors()));
  }
};
