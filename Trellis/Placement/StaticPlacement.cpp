// The definitions of StaticPlacement.h. The base of the strategies that fix
// a home PE for every instance before the run ("file", "randomSpreading",
// "randomPacking").
#include "Trellis/Placement/StaticPlacement.h"

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/PlacementEviction.h"

void StaticPlacement::RequestPlacement(PlacementRequest::ConstRef req) {
  OspreyInstructionState* inst = req->instToPlace;
  inst->Place();
  // An instance without a home gets (0, 0), which stays its home.
  const Location home = homes.emplace(inst, Location()).first->second;
  OspreyProcessingElement* pe = GetPE(home);
  OspreyInstructionState* victim = nullptr;
  // Only an element exactly at capacity gives up a resident.
  if (pe->instructions.size() == VirtualInstructions()) victim = FindPlacementVictim(pe->instructions);
  PlacementResponse::ConstRef response(new PlacementResponse(req, victim, pe, COMPULSORY_LOAD_REQUIRED));
  req->client->RequestPlacement_RETURN(response);
}
