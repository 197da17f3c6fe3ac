// The definitions of EncodedProgramRelease.h. The release of a decoded
// program.
#include "Trellis/Isa/EncodedProgramRelease.h"

#include <cstdlib>

namespace {
template <class List>
void FreeList(List* list) {
  std::free(list->items);
  list->items = nullptr;
  list->length = 0;
}

// Applies release to each element of a list (none where its array was never
// allocated), then frees the array.
template <class List, class Release>
void FreeListOf(List* list, Release release) {
  if (list->items != nullptr)
    for (uint32_t i = 0; i < list->length; ++i) release(list->items[i]);
  FreeList(list);
}
}  // namespace

void freeEncodedProgram(EncodedProgram* program) {
  FreeList(&program->immRelocations);
  FreeListOf(&program->sharedArcs, [](EncodedSharedArcTableEntry& e) {
    FreeList(&e.name);
    FreeList(&e.consumers);
    FreeList(&e.producers);
  });
  FreeListOf(&program->externLabels, [](EncodedExternLabelTableEntry& e) {
    FreeList(&e.label);
    FreeList(&e.immediateUses);
    FreeListOf(&e.arcUses, [](EncodedLabelUseAsArc& a) {
      FreeList(&a.producers);
      FreeList(&a.consumers);
    });
  });
  FreeListOf(&program->functions, [](EncodedFunction& f) { FreeList(&f.name); });
  FreeListOf(&program->instructions, [](EncodedInstruction& r) {
    FreeListOf(&r.inputs, [](_EncodedProducerList& l) { FreeList(&l); });
    FreeListOf(&r.outputs, [](_EncodedConsumerList& l) { FreeList(&l); });
  });
}
