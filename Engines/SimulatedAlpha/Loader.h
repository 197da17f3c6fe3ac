#pragma once
// Loads an Alpha executable (ECOFF with its a.out optional header, or
// little-endian ELF64) into a processor's memory image: the file's sections or
// segments at their virtual addresses, the entry point, the stack and global
// pointers, and the initial stack of argc, argv and the environment.
// Its messages go to the host's standard output.
#include <cstdint>

namespace Quill {

class AlphaProcessor;

struct AlphaBinaryFileHeader {
  uint16_t MagicNumber;
  uint16_t NumberOfSections;
  uint32_t TimeData;
  uint64_t SymbolPointer;
  uint32_t NumberOfSymbols;
  uint16_t OptionalHeader;
  uint16_t Flags;
};

struct AlphaBinaryAOutHeader {
  uint16_t MagicNumber;
  uint16_t Version;
  uint16_t BuildRevision;
  uint16_t Padding;
  uint64_t TextSize;
  uint64_t DataSize;
  uint64_t BssSize;
  uint64_t InitialPC;
  uint64_t TextStart;
  uint64_t DataStart;
  uint64_t BssStart;
  uint32_t GPRMask;
  uint32_t FPRMask;
  uint64_t GPValue;
};

struct AlphaBinarySectionHeader {
  char Name[8];
  uint64_t PhysicalAddress;
  uint64_t VirtualAddress;
  uint64_t Size;
  uint64_t SectionPointer;
  uint64_t RelativePointer;
  uint64_t Options;
  uint16_t NumberOfRelocatableSymbols;
  uint16_t NumberOfOptions;
  uint32_t Flags;
};

struct AlphaBinaryExecFile {
  static constexpr int MAX_SECTIONS = 20;
  AlphaBinaryFileHeader FileHeader;
  AlphaBinaryAOutHeader AOutHeader;
  AlphaBinarySectionHeader SectionHeaders[MAX_SECTIONS];
};

struct LinuxAlphaBinaryFileHeader {
  unsigned char MagicNumber[16];
  uint16_t FileType;
  uint16_t Machine;
  uint32_t Version;
  uint64_t InitialPC;
  uint64_t ProgramHeaderOffset;
  uint64_t SectionHeaderOffset;
  uint32_t Flags;
  uint16_t HeaderSize;
  uint16_t ProgramHeaderTableSize;
  uint16_t ProgramHeaderTableCount;
  uint16_t SectionHeaderTableSize;
  uint16_t NumberOfSections;
  uint16_t SectionHeaderStringIndex;
};

struct LinuxAlphaBinaryProgramHeader {
  uint32_t Type;
  uint32_t Flags;
  uint64_t SectionPointer;
  uint64_t VirtualAddress;
  uint64_t PhysicalAddress;
  uint64_t Size;
  uint64_t SizeInMemory;
  uint64_t Alignment;
};

struct LinuxAlphaBinaryExecFile {
  static constexpr int MAX_PROGRAM_HEADERS = 20;
  LinuxAlphaBinaryFileHeader FileHeader;
  LinuxAlphaBinaryProgramHeader ProgramHeaders[MAX_PROGRAM_HEADERS];
};

static_assert(sizeof(AlphaBinaryFileHeader) == 24);
static_assert(sizeof(AlphaBinaryAOutHeader) == 80);
static_assert(sizeof(AlphaBinarySectionHeader) == 64);
static_assert(sizeof(AlphaBinaryExecFile) == 1384);
static_assert(sizeof(LinuxAlphaBinaryFileHeader) == 64);
static_assert(sizeof(LinuxAlphaBinaryProgramHeader) == 56);
static_assert(sizeof(LinuxAlphaBinaryExecFile) == 1184);

class Loader {
 public:
  // Where the initial stack goes; also the first stack pointer.
  static constexpr uint64_t STACK_BASE = 0x11ff00000ull;

  static bool LoadFromDevice(const char* Filename, AlphaProcessor* processor, const char** argv, const char** argp);
  static bool LoadFromDevice(int fd, AlphaProcessor* processor, const char** argv, const char** argp);
  static bool LoadELFFromDevice(int fd, AlphaProcessor* processor, const char** argv, const char** argp);
  static bool LoadSegmentIntoMemorySystem(int fd, AlphaBinaryExecFile* file, AlphaBinarySectionHeader* section,
                                          AlphaProcessor* processor);
  static bool LoadELFSegmentIntoMemorySystem(int fd, LinuxAlphaBinaryExecFile* file,
                                             LinuxAlphaBinaryProgramHeader* segment, AlphaProcessor* processor);
  // Writes the initial stack image for StackBase into Output, which must hold
  // InitialStackSize(argv, argp) bytes; returns the number of bytes written.
  static int64_t FormulateInitialStack(uint64_t StackBase, int argc, const char** argv, const char** argp,
                                       unsigned char* Output);
  static uint64_t InitialStackSize(const char** argv, const char** argp);

  static bool DumpHeader(AlphaBinaryFileHeader* header);
  static bool DumpHeader(AlphaBinaryAOutHeader* header);
  static bool DumpHeader(AlphaBinarySectionHeader* header);
  static bool DumpHeader(AlphaBinaryExecFile* file);
  static bool DumpHeader(LinuxAlphaBinaryFileHeader* header);
  static bool DumpHeader(LinuxAlphaBinaryProgramHeader* header);
  static bool DumpHeader(LinuxAlphaBinaryExecFile* file);

 private:
  static bool LoadBytes(int fd, uint64_t fileOffset, uint64_t size, uint64_t address, AlphaProcessor* processor);
  static bool BuildInitialStack(AlphaProcessor* processor, const char** argv, const char** argp);
};

}  // namespace Quill
