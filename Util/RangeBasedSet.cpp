#include "Util/RangeBasedSet.h"

#include "Util/SimOutput.h"

namespace RangeBasedSetDetail {
void BadPiece(const std::string& piece, const char* why) {
  SIM_CRASH("Illegal range \"%s\" in a set of ranges (%s)\n", piece.c_str(), why);
}
}  // namespace RangeBasedSetDetail
