/*
 * Builds the short labels the memory-interface tests compare against, such as R0.4 for a thread
 * creation of wave 0 whose link.cur is 4.
 */
#include "MemoryTestSupport.h"

namespace memtest {

std::string Label(const TrellisMemoryRequest& r) {
  // Ids outside the listed kinds keep the letter ?, so an unexpected request still shows in a
  // drained list.
  const char* kind = "?";
  switch (r.Class()) {
    case Trellis::LoadRequest: kind = "L"; break;
    case Trellis::StoreDataRequest: kind = "D"; break;
    case Trellis::StoreAddressRequest: kind = "A"; break;
    case Trellis::StoreFullRequest: kind = "S"; break;
    case Trellis::NoopRequest: kind = "N"; break;
    case Trellis::NoopPingRequest: kind = "P"; break;
    case Trellis::WaveAdvanceRequest: kind = "W"; break;
    case Trellis::SwapRequest: kind = "X"; break;
    case Trellis::CompareAndSwapRequest: kind = "C"; break;
    case Trellis::ThreadCreateRequest: kind = "R"; break;
    case Trellis::ThreadDestroyRequest: kind = "K"; break;
    case Trellis::TestAndSetRequest: kind = "T"; break;
    case Trellis::UnorderedLoadRequest: kind = "U"; break;
    case Trellis::UnorderedStoreFullRequest: kind = "V"; break;
  }
  return std::string(kind) + std::to_string(r.tag.wave) + "." + std::to_string(r.link.cur);
}

}  // namespace memtest
