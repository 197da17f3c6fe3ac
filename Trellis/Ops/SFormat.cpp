// The definitions of SFormat.h. The S_floating register mappings.
#include "Trellis/Ops/SFormat.h"

#include "Util/SingleFloat.h"

namespace SFormat {

uint64_t Sexpand(uint32_t s) { return SingleFloat::Expand(s); }

uint32_t Scompress(uint64_t r) { return SingleFloat::Compress(r); }

}  // namespace SFormat
