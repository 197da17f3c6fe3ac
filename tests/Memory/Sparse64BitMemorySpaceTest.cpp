/*
 * Exercises a sparse 64-bit memory image whose address is split into four bit fields given to
 * Initialize; the four widths must add up to 64. Pages are made on first touch, by reads as well
 * as writes. GetAllocatedSize counts page bytes and GetTableSize counts the tables above the
 * pages. The ImageTest fixture uses a 16:16:16:16 split, so every page holds 65536 bytes. The
 * tests cover byte order, accesses split over page and table boundaries, the misaligned 32-bit
 * read warning, the mode that ignores writes, last-transaction bookkeeping, host copies, Clear and
 * the 2 GiB limit that ends the run.
 */
#include "Trellis/Memory/Sparse64BitMemorySpace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Util/Regression.h"

namespace {

// Gives each test a freshly initialized image; SetUp fails the test before its body runs if
// Initialize refuses the geometry.
class ImageTest : public ::testing::Test {
 protected:
  // With 16 offset bits a page is 1 << 16 = 65536 bytes, the unit in which the allocation checks
  // below are written.
  void SetUp() override { ASSERT_TRUE(image.Initialize(16, 16, 16, 16)); }
  Sparse64BitMemorySpace image;
};

TEST_F(ImageTest, UntouchedMemoryReadsZeroAndAllocatesItsPage) {
  EXPECT_EQ(image.GetAllocatedSize(), 0u);
  // Reading untouched memory returns zero but still creates the page that holds 0x123456789abc.
  EXPECT_EQ(image.ReadMemory64(0x123456789abcull), 0u);
  EXPECT_EQ(image.GetAllocatedSize(), 65536u);
  // Another address of the same page allocates nothing more.
  EXPECT_EQ(image.ReadMemory8(0x12345678ffffull), 0u);
  EXPECT_EQ(image.GetAllocatedSize(), 65536u);
  // 0x12345678ffff + 1 = 0x123456790000 carries into bit 16, so this byte lies in the next page
  // and doubles the count.
  EXPECT_EQ(image.ReadMemory8(0x123456790000ull), 0u);
  EXPECT_EQ(image.GetAllocatedSize(), 2 * 65536u);
}

TEST_F(ImageTest, HoldsPageAnswersWithoutMakingThePage) {
  // Taken before the probe, so the check below shows that HoldsPage created no table either.
  const uint64_t tables = image.GetTableSize();
  EXPECT_FALSE(image.HoldsPage(0x123456789abcull));
  EXPECT_EQ(image.GetAllocatedSize(), 0u);
  EXPECT_EQ(image.GetTableSize(), tables);
  image.WriteMemory8(0x123456789abcull, 1);
  // These are both ends of the page written above: offsets 0x0000 and 0xffff with the same bits
  // from 16 up, 0x12345678.
  EXPECT_TRUE(image.HoldsPage(0x123456780000ull));
  EXPECT_TRUE(image.HoldsPage(0x12345678ffffull));
  // The neighbours: the next page, another page table, another space.
  EXPECT_FALSE(image.HoldsPage(0x123456790000ull));
  EXPECT_FALSE(image.HoldsPage(0x123356780000ull));
  EXPECT_FALSE(image.HoldsPage(0x923456780000ull));
  image.ReadMemory8(0x923456780000ull);  // a read makes the page too
  EXPECT_TRUE(image.HoldsPage(0x92345678abcdull));
  // Two pages: the one written above and the one the read just made; the HoldsPage probes added
  // none.
  EXPECT_EQ(image.GetAllocatedSize(), 2 * 65536u);
}

TEST_F(ImageTest, WordsAreLittleEndian) {
  const uint64_t a = 0x20000010;
  ASSERT_TRUE(image.WriteMemory64(a, 0x0807060504030201ull));
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(image.ReadMemory8(a + i), i + 1) << i;
  EXPECT_EQ(image.ReadMemory16(a + 2), 0x0403u);
  EXPECT_EQ(image.ReadMemory32(a + 4), 0x08070605u);
  ASSERT_TRUE(image.WriteMemory16(a + 1, 0xbbaa));
  ASSERT_TRUE(image.WriteMemory32(a + 4, 0xffeeddcc));
  ASSERT_TRUE(image.WriteMemory8(a, 0x11));
  // Trace: the 64-bit write leaves bytes 01..08. The 16-bit write puts aa, bb at a+1, a+2, and the
  // 32-bit write puts cc dd ee ff at a+4..a+7. The byte write puts 11 at a, and a+3 keeps 04,
  // giving 0xffeeddcc04bbaa11.
  EXPECT_EQ(image.ReadMemory64(a), 0xffeeddcc04bbaa11ull);
}

TEST_F(ImageTest, WritesStoreOnlyTheirWidth) {
  const uint64_t a = 0x5000;
  image.WriteMemory64(a, ~0ull);
  image.WriteMemory8(a + 3, 0x34);
  // Only byte a+3, the fourth from the bottom of the little-endian word, changes from ff to 34.
  EXPECT_EQ(image.ReadMemory64(a), 0xffffffff34ffffffull);
}

TEST_F(ImageTest, HighAddressesAreDistinctFromLowOnes) {
  // Addresses that agree in the low 48 bits live in different world tables.
  image.WriteMemory32(0x0000000000001000ull, 1);
  image.WriteMemory32(0x0001000000001000ull, 2);
  image.WriteMemory32(0xffff000000001000ull, 3);
  // Differs from the first address only in bit 32.
  image.WriteMemory32(0x0000000100001000ull, 4);
  EXPECT_EQ(image.ReadMemory32(0x0000000000001000ull), 1u);
  EXPECT_EQ(image.ReadMemory32(0x0001000000001000ull), 2u);
  EXPECT_EQ(image.ReadMemory32(0xffff000000001000ull), 3u);
  EXPECT_EQ(image.ReadMemory32(0x0000000100001000ull), 4u);
}

// Accesses whose bytes run past the end of a page are split across the pages.
struct CrossingCase {
  // First byte of the access; the test also reads the byte before it, so this must be above zero.
  uint64_t address;
  // Width in bytes: 2, 4 or 8, the only widths the switches below handle.
  unsigned bytes;
};

// Lets gtest print a case as a hex address and a decimal width, e.g. 1ffff/2, instead of raw
// bytes.
void PrintTo(const CrossingCase& c, std::ostream* os) { *os << std::hex << c.address << "/" << std::dec << c.bytes; }

class PageCrossingTest : public ImageTest, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(PageCrossingTest, AccessIsSplitAcrossPages) {
  const CrossingCase c = GetParam();
  const uint64_t value = 0x8877665544332211ull;
  // Shifting a 64-bit value by 64 is undefined in C++, so 8 bytes takes the all-ones mask
  // directly; 2 bytes gives (1 << 16) - 1 = 0xffff.
  const uint64_t mask = c.bytes == 8 ? ~0ull : ((uint64_t(1) << (8 * c.bytes)) - 1);
  switch (c.bytes) {
    case 2: image.WriteMemory16(c.address, static_cast<uint16_t>(value)); break;
    case 4: image.WriteMemory32(c.address, static_cast<uint32_t>(value)); break;
    case 8: image.WriteMemory64(c.address, value); break;
  }
  // Byte i of a little-endian store is bits 8i..8i+7 of the value; for example, byte 1 is 0x22.
  for (unsigned i = 0; i < c.bytes; ++i)
    EXPECT_EQ(image.ReadMemory8(c.address + i), (value >> (8 * i)) & 0xff) << "byte " << i;
  uint64_t back = 0;
  switch (c.bytes) {
    case 2: back = image.ReadMemory16(c.address); break;
    case 4: back = image.ReadMemory32(c.address); break;
    case 8: back = image.ReadMemory64(c.address); break;
  }
  EXPECT_EQ(back, value & mask);
  // Nothing beyond the access was touched.
  EXPECT_EQ(image.ReadMemory8(c.address + c.bytes), 0u);
  EXPECT_EQ(image.ReadMemory8(c.address - 1), 0u);
}

// 0x1ffff is the last byte of page 1, so 0x1fffd with 4 bytes covers 0x1fffd..0x20000 and puts one
// byte in the next page. The last two cases run past 0xffffffffffff and carry into bit 48.
INSTANTIATE_TEST_SUITE_P(Crossings, PageCrossingTest,
                         ::testing::Values(CrossingCase{0x1ffff, 2}, CrossingCase{0x1fffd, 4},
                                           CrossingCase{0x1ffff, 4}, CrossingCase{0x1fff9, 8},
                                           CrossingCase{0x1ffff, 8},
                                           // across a page table and a world table
                                           CrossingCase{0xfffffffffffdull, 8},
                                           CrossingCase{0x0000ffffffffffffull - 3, 8}));

TEST_F(ImageTest, CrossingReadOfFreshMemoryTouchesBothPages) {
  // Bytes 0x2fffc..0x30003 sit in pages 2 and 3, and reading them creates both.
  EXPECT_EQ(image.ReadMemory64(0x2fffc), 0u);
  EXPECT_EQ(image.GetAllocatedSize(), 2 * 65536u);
}

TEST_F(ImageTest, MisalignedWordReadWarnsAndStillReads) {
  image.WriteMemory64(0x1000, 0x4433221100000000ull);
  // currentPC is printed in hex after the @ in the warning, next to the hex address.
  currentPC = 0x120001a4c;
  testing::internal::CaptureStderr();
  uint32_t v = image.ReadMemory32(0x1002);
  std::string err = testing::internal::GetCapturedStderr();
  // Bytes 0x1002..0x1005 are 00 00 11 22, read little-endian as 0x22110000; the value comes back
  // in spite of the warning.
  EXPECT_EQ(v, 0x22110000u);
  EXPECT_EQ(err, "Alignment error in ReadMemory32(address = 1002@120001a4c)\n");
  // The other widths and aligned words are not checked.
  testing::internal::CaptureStderr();
  image.ReadMemory64(0x1003);
  image.ReadMemory16(0x1001);
  image.ReadMemory32(0x1004);
  // Only the misaligned 32-bit read at 0x1002 warned; the 64- and 16-bit reads at odd addresses
  // and the aligned 0x1004 stay silent.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// While writes are ignored, reads give zero even over written data, and writes and copies report
// success but change nothing. GetPage returns nullptr, and no page or table is made.
// DoNotIgnoreWrites brings the old contents back.
TEST_F(ImageTest, IgnoredWritesChangeNothingAndAllocateNothing) {
  image.WriteMemory64(0x4000, 0xdeadbeefull);
  const uint64_t before = image.GetAllocatedSize();
  const uint64_t tables = image.GetTableSize();
  EXPECT_TRUE(image.IgnoreWrites());
  EXPECT_EQ(image.ReadMemory64(0x4000), 0u);
  EXPECT_TRUE(image.WriteMemory64(0x4000, 1));
  EXPECT_TRUE(image.WriteMemory8(0x7777770000ull, 1));  // a page that does not exist
  EXPECT_EQ(image.ReadMemory32(0x7777770001ull), 0u);   // and no warning
  EXPECT_EQ(image.GetPage(0x4000), nullptr);
  char buf[4] = {1, 2, 3, 4};
  EXPECT_TRUE(image.CopyFromHost(0x4000, buf, 4));
  EXPECT_TRUE(image.CopyToHost(buf, 0x4000, 4));
  EXPECT_EQ(std::memcmp(buf, "\0\0\0\0", 4), 0);
  EXPECT_EQ(image.GetAllocatedSize(), before);
  EXPECT_EQ(image.GetTableSize(), tables);
  EXPECT_TRUE(image.DoNotIgnoreWrites());
  EXPECT_EQ(image.ReadMemory64(0x4000), 0xdeadbeefull);
}

// Every read and write, ignored writes included, replaces the recorded width in bytes and address.
TEST_F(ImageTest, EveryAccessIsTheLastTransaction) {
  image.ReadMemory16(0x10);
  EXPECT_EQ(image.GetLastTransactionSize(), 2u);
  EXPECT_EQ(image.GetLastTransactionAddress(), 0x10u);
  image.WriteMemory64(0x99, 0);
  EXPECT_EQ(image.GetLastTransactionSize(), 8u);
  EXPECT_EQ(image.GetLastTransactionAddress(), 0x99u);
  image.IgnoreWrites();
  image.WriteMemory32(0xabc0000000ull, 0);
  EXPECT_EQ(image.GetLastTransactionSize(), 4u);
  EXPECT_EQ(image.GetLastTransactionAddress(), 0xabc0000000ull);
  image.ReadMemory8(0xabc0000001ull);
  EXPECT_EQ(image.GetLastTransactionSize(), 1u);
  EXPECT_EQ(image.GetLastTransactionAddress(), 0xabc0000001ull);
}

TEST_F(ImageTest, CopiesRoundTripAcrossPages) {
  std::string text;
  // The 23-letter cycle makes each byte depend on its offset, so a misplaced page shows up as a
  // mismatch.
  for (int i = 0; i < 200000; ++i) text.push_back(char('a' + i % 23));
  // The 200000 bytes from 0x3fff0 end at 0x70d2f: 16 bytes fall in page 3, pages 4 to 6 are filled
  // whole, then part of page 7.
  const uint64_t a = 0x3fff0;
  ASSERT_TRUE(image.CopyFromHost(a, text.data(), text.size()));
  EXPECT_EQ(image.ReadMemory8(a), uint8_t('a'));
  EXPECT_EQ(image.ReadMemory8(a + 70000), uint8_t('a' + 70000 % 23));
  // One guard byte of 'X' on each side shows that CopyToHost writes exactly the requested count.
  std::string back(text.size() + 2, 'X');
  ASSERT_TRUE(image.CopyToHost(back.data() + 1, a, text.size()));
  EXPECT_EQ(back.substr(1, text.size()), text);
  EXPECT_EQ(back.front(), 'X');
  EXPECT_EQ(back.back(), 'X');
  // Untouched memory copies out as zeros.
  char z[3] = {1, 1, 1};
  ASSERT_TRUE(image.CopyToHost(z, 0x900000000ull, 3));
  EXPECT_EQ(z[0] | z[1] | z[2], 0);
}

TEST(ImageSetup, WidthsThatDoNotAddUpTo64AreRefused) {
  Sparse64BitMemorySpace image;
  testing::internal::CaptureStderr();
  // 16+16+16+8 = 56, so Initialize prints the error and leaves the image unset: page size zero and
  // no tables.
  EXPECT_FALSE(image.Initialize(16, 16, 16, 8));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 16:16:16:8 != 64 bits\n");
  EXPECT_EQ(image.PageSize, 0u);
  EXPECT_EQ(image.GetTableSize(), 0u);
}

TEST(ImageSetup, OtherGeometriesWork) {
  Sparse64BitMemorySpace image;
  // SpaceShift is 64 - 20 = 44 and WorldShift is 44 - 20 = 24; the last width, 12, gives
  // PageShift, 4096-byte pages and mask 4095.
  ASSERT_TRUE(image.Initialize(20, 20, 12, 12));
  EXPECT_EQ(image.PageSize, 4096u);
  EXPECT_EQ(image.SpaceShift, 44u);
  EXPECT_EQ(image.WorldShift, 24u);
  EXPECT_EQ(image.PageShift, 12u);
  EXPECT_EQ(image.PageMask, 4095u);
  // Bytes 0xffe..0x1005 cross the 4096-byte boundary, so the word lands on two pages.
  image.WriteMemory64(0xffe, 0x0102030405060708ull);
  EXPECT_EQ(image.ReadMemory64(0xffe), 0x0102030405060708ull);
  EXPECT_EQ(image.GetAllocatedSize(), 2 * 4096u);
}

TEST(ImageSetup, ClearForgetsEverything) {
  Sparse64BitMemorySpace image;
  ASSERT_TRUE(image.Initialize(16, 16, 16, 16));
  image.WriteMemory64(0x8000, 42);
  // Clear also drops the geometry, so PageSize reads zero and Initialize must be called again
  // before the image is used.
  EXPECT_TRUE(image.Clear());
  EXPECT_EQ(image.GetAllocatedSize(), 0u);
  EXPECT_EQ(image.PageSize, 0u);
  ASSERT_TRUE(image.Initialize(16, 16, 16, 16));
  EXPECT_EQ(image.ReadMemory64(0x8000), 0u);
}

// The limit: pages and tables together may reach 2 GiB exactly; the next new
// page ends the run as every out-of-memory ending does, with the failed
// verdict and status 1.
TEST(ImageLimitDeathTest, PageBeyondTwoGigabytesEndsTheRun) {
  // The body runs in a child process. Each write touches a fresh 64 KiB page until pages plus
  // tables reach kMemoryLimit exactly, which the message shows as 2147483648 bytes. Reading one
  // more page must end the child with status 1 before "still running" is printed.
  // Regression::Initialize is called inside the body so that it takes effect in the child.
  EXPECT_EXIT(
      {
        Regression::Initialize();
        Sparse64BitMemorySpace image;
        image.Initialize(16, 16, 16, 16);
        image.ReadMemory8(0);  // the world and page tables exist from here on
        uint64_t page = 1;
        while (image.GetAllocatedSize() + image.GetTableSize() < Sparse64BitMemorySpace::kMemoryLimit)
          image.WriteMemory8((page++) << 16, 1);
        std::fprintf(stderr, "at the limit with %llu bytes\n",
                     (unsigned long long)(image.GetAllocatedSize() + image.GetTableSize()));
        image.ReadMemory8(page << 16);
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^at the limit with 2147483648 bytes\nAllocated size > 2097216KB \\(limit set in "
      "[^ ]*Sparse64BitMemorySpace.cpp at line [0-9]+\\)\nRegression FAILED: OUT OF MEMORY\n\n$");
}

// Writes at i << 32 differ only in bits 32 and up, so no two share a page. The regex checks only
// the start of the limit message, because the size at which it stops depends on the table sizes.
TEST(ImageLimitDeathTest, TablesCountTowardsTheLimit) {
  // One page in each of many page tables: the tables alone would pass 2 GiB
  // long before the pages do.
  EXPECT_EXIT(
      {
        Sparse64BitMemorySpace image;
        image.Initialize(16, 16, 16, 16);
        for (uint64_t i = 0; i < 65536; ++i) image.WriteMemory8(i << 32, 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Allocated size > [0-9]+KB \\(limit set in ");
}

}  // namespace
