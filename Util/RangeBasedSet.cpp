// The definitions of RangeBasedSet.h. A set of values held as inclusive
// ranges, in the order they were added, with the text form of single values
// and hyphenated ranges joined by commas.
#include "Util/RangeBasedSet.h"

#include "Util/SimOutput.h"

namespace RangeBasedSetDetail {
void BadPiece(const std::string& piece, const char* why, const std::string& key) {
  if (key.empty()) SIM_CRASH("Illegal range \"%s\" in a set of ranges (%s)\n", piece.c_str(), why);
  SIM_CRASH("Illegal range \"%s\" in a set of ranges (%s) for option %s\n", piece.c_str(), why, key.c_str());
}
}  // namespace RangeBasedSetDetail
