#include "Util/FreeListAllocated.h"

#include "Util/SimOutput.h"

namespace FreeListDetail {
void DumpPoolLine(Counter allocated, Counter inUse, Counter bytesInUse, Counter maxInUse,
                  unsigned int sizes) {
  File& f = SimOutput::err;
  if (f.GetFILE() == nullptr) return;
  f.Print("%lld items allocated; ", static_cast<long long>(allocated));
  f.Print("%lld items inUse; ", static_cast<long long>(inUse));
  f.Print("%lld bytes inUse; ", static_cast<long long>(bytesInUse));
  f.Print("%lld max items inUse; ", static_cast<long long>(maxInUse));
  f.Print("%u max size items\n", sizes);
}
}  // namespace FreeListDetail
