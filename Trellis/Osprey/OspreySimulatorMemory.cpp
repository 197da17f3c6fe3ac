// The detailed simulator as its memory system sees it: OspreyMemorySimulator
// (the store buffer of an element, magic delivery of replies), and the
// driver's calls into the coherence controller.
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Assert.h"

void OspreySimulator::MagicDeliver(AbstractProcessingElement* element, const TrellisMessageConstRef& message) {
  OspreyProcessingElement* pe = dynamic_cast<OspreyProcessingElement*>(element);
  TRELLIS_ASSERT(pe != nullptr);
  pe->MagicReceive(message);
}

void OspreySimulator::RecordAlphaModeMemoryAccess(uint64_t address) {
  if (coherenceController != nullptr) coherenceController->DoL2AccessAndCheckMiss(address);
}

void OspreySimulator::CleanUpStrayValues() {
  if (coherenceController != nullptr) coherenceController->Reset();
}

OspreyStoreBuffer* OspreySimulator::StoreBufferOfElement(const Location& elementLocation) {
  OspreySubstrate* grid = GetSubstrate();
  TRELLIS_ASSERT(grid != nullptr);
  return grid->GetStoreBuffer(grid->ProcessingElementLocationToStoreBufferLocation(elementLocation));
}
