#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Trellis/Osprey/MachineHeap.h"

namespace {

struct Residency {
  bool found = false;
  long sizeKb = 0;
  long rssKb = 0;
};

// The size and the resident part of this process's mapping that holds the
// address, from /proc/self/smaps.
Residency ResidencyOf(const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  Residency r;
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    uintptr_t first = 0, last = 0;
    char dash = 0;
    std::istringstream in(line);
    // A mapping's first line begins with its range: "first-last perms ...".
    if (line.find('-') < line.find(' ') && in >> std::hex >> first >> dash >> last && dash == '-') {
      if (inside) return r;
      inside = a >= first && a < last;
      r.found = r.found || inside;
      continue;
    }
    if (!inside) continue;
    long kb = 0;
    if (std::sscanf(line.c_str(), "Size: %ld kB", &kb) == 1) r.sizeKb = kb;
    if (std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) r.rssKb = kb;
  }
  return r;
}

bool HostMapsFileRangesOnRequest() {
#if defined(MADV_POPULATE_READ)
  const long page = sysconf(_SC_PAGESIZE);
  void* p = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool ok = madvise(p, static_cast<std::size_t>(page), MADV_POPULATE_READ) == 0;
  munmap(p, static_cast<std::size_t>(page));
  return ok;
#else
  return false;
#endif
}

// The test program's own code and the C library's are mapped in full, where
// the host would map them a few pages per fault.
TEST(MachineHeap, ProgramCodeIsMappedInFull) {
  if (!HostMapsFileRangesOnRequest()) GTEST_SKIP() << "this host cannot map a range on request";
  MapProgramCode();
  const void* ours = reinterpret_cast<const void*>(&ResidencyOf);
  const void* library = reinterpret_cast<const void*>(&std::strlen);
  for (const void* address : {ours, library}) {
    const Residency r = ResidencyOf(address);
    ASSERT_TRUE(r.found) << address;
    EXPECT_GT(r.sizeKb, 0) << address;
    EXPECT_EQ(r.rssKb, r.sizeKb) << "code at " << address << " is not all mapped";
  }
}

}  // namespace
