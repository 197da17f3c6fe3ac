// The definitions of ValueTag.h. The identity of a token.
#include "Trellis/Dataflow/ValueTag.h"

#include <cstdio>

const char* ValueTag::ToString(std::string& s) const {
  char buf[64];
  snprintf(buf, sizeof buf, "<%lu:%lu:%lu>", static_cast<unsigned long>(static_cast<uint32_t>(asid)),
           static_cast<unsigned long>(static_cast<uint32_t>(thread)),
           static_cast<unsigned long>(static_cast<uint32_t>(wave)));
  s.assign(buf);
  return s.c_str();
}
