// The definitions of DfsBinpacker.h. Repacks a finished layout within each
// domain.
#include "Trellis/Placement/DfsBinpacker.h"

#include <set>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"

// Builds its own operand graph from the application and owns it until destruction; perPe is the
// number of instruction slots per PE.
DfsBinpacker::DfsBinpacker(PlacementSimulator* s, Layout* l, SimpleSimulator::Application* application)
    : layout(l), simulator(s), dfg(new Profile()), count(0), currDomain(0, 0), currPe(0, 0),
      perPe(s->VirtualInstructions()) {
  dfg->Initialize(application, 0);
}

DfsBinpacker::~DfsBinpacker() { delete dfg; }

void DfsBinpacker::Reset() {
  currDomain = Location(0, 0);
  currPe = Location(0, 0);
  // DfsVisit indexes marked by id, so it needs one flag per instruction node before Binpack runs.
  marked.resize(static_cast<size_t>(dfg->NumberInstrNodes()), false);
}

void DfsBinpacker::Binpack() {
  const PlacementGeometry g = simulator->PlacementGrid();
  for (uint32_t c = 0; c < g.DomainGridColumns(); ++c) {
    for (uint32_t r = 0; r < g.DomainGridRows(); ++r) {
      currDomain = Location(c, r);
      const std::set<int> ids = layout->InstrsInDomain(currDomain);
      currPe = layout->FirstPeInDomain(currDomain);
      // Each domain starts dealing at its first PE with no slots used. Its instructions are tried
      // in ascending id order, and each one still unmarked starts a new depth-first walk.
      count = 0;
      for (int id : ids)
        if (!marked[static_cast<size_t>(id)]) DfsVisit(id);
    }
  }
}

void DfsBinpacker::DfsVisit(int32_t id) {
  TRELLIS_ASSERT(id >= 0 && static_cast<size_t>(id) < marked.size());
  marked[static_cast<size_t>(id)] = true;
  layout->Assign(id, currPe);
  // With perPe 4, the fourth instruction dealt fills the PE and the next one goes to the following
  // PE.
  if (static_cast<uint32_t>(++count) == perPe) {
    currPe = layout->NextPeInDomain(currPe, currDomain);
    // A domain drawn fuller than its slots keeps its surplus: the deal
    // starts again at its first PE instead of spilling into the next domain.
    if (!(layout->Pe2Domain(currPe) == currDomain)) currPe = layout->FirstPeInDomain(currDomain);
    count = 0;
  }
  InstrNode* node = dfg->FindInstrNode(id);
  TRELLIS_ASSERT(node != nullptr);
  for (size_t i = 0; i < node->opndSuccs.size(); ++i) {
    const int32_t consumer = node->opndSuccs[i]->dst->id;
    // Only consumers in the same domain are followed, so the walk never assigns outside
    // currDomain.
    if (layout->SameDomain(id, consumer) && !marked[static_cast<size_t>(consumer)]) DfsVisit(consumer);
  }
}
