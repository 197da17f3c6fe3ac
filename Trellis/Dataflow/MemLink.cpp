// The definitions of MemLink.h. The wave-ordering annotation of a memory
// operation.
#include "Trellis/Dataflow/MemLink.h"

#include <cstdio>

#include "Trellis/Isa/InstructionFormat.h"

MemLink::MemLink(const _SluiceLink& l)
    : prev(l.epochOrderPrev), cur(l.epochOrder), next(l.epochOrderNext), ind(static_cast<MemSequence>(l.orbitSize)) {}

const char* MemLink::ToString(std::string& s) const {
  char buf[80];
  snprintf(buf, sizeof buf, "<%ld, %ld, %ld>*%ld", static_cast<long>(prev), static_cast<long>(cur),
           static_cast<long>(next), static_cast<long>(ind));
  s.assign(buf);
  return s.c_str();
}
