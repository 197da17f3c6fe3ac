// The definitions of Loader.h. Loads an Alpha executable (ECOFF with its
// a.out optional header, or little-endian ELF64) into a processor's memory
// image.
#include "Engines/SimulatedAlpha/Loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

namespace Quill {

namespace {

typedef unsigned long long ULongLong;
typedef long long LongLong;

// The program's argument and environment lists when the caller passes none; each ends in a null
// entry, which CountStrings needs to stop.
const char* defaultArguments[] = {"arg0", nullptr};
const char* defaultEnvironment[] = {"TERM=vt100", "user=noone", nullptr};

// Reads up to n bytes at the descriptor's position; the number read. A
// handled signal while a read waits (on a FIFO) ends the run in order.
size_t ReadFully(int fd, void* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    Regression::WaitForDescriptor(fd, false);
    ssize_t r = read(fd, static_cast<char*>(buffer) + done, n - done);
    // A read interrupted before it moved any byte is tried again, not taken as the end.
    if (r < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative result is a failure: both stop the loop, and the
    // caller sees a count short of n.
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

// Bytes in the file behind the descriptor (0 when unknown).
uint64_t FileSize(int fd) {
  struct stat st;
  // A failed fstat counts as an empty file, so LoadBytes then refuses any section of nonzero size
  // or offset.
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

int CountStrings(const char** list) {
  // The list must be non-null and end in a null entry; an empty list counts 0.
  int n = 0;
  while (list[n] != nullptr) ++n;
  return n;
}

void Message(const char* text) {
  // Flushed at once, so the text is out before the caller goes on.
  fputs(text, stdout);
  fflush(stdout);
}

// Whether the bytes [address, address + size) hold pc.
bool Holds(uint64_t address, uint64_t size, uint64_t pc) { return pc >= address && pc - address < size; }

// A program whose first instruction lies in none of the bytes it loaded
// would run through empty memory for ever: it is refused.
bool EntryPointLoaded(bool loaded, uint64_t pc) {
  if (loaded) return true;
  printf("Entry point %llx lies in no loaded section\n", static_cast<unsigned long long>(pc));
  fflush(stdout);
  return false;
}

// The machine numbers of Alpha ELF files: the one Linux uses and the one the
// ELF standard assigned.
constexpr uint16_t EM_ALPHA = 0x9026, EM_ALPHA_STANDARD = 41;

// An ELF file built for another machine is loaded all the same (its code
// then means something else to the engine), with a warning that says so.
void WarnUnlessAlphaMachine(int fd, const char* name) {
  unsigned char header[20];
  // pread leaves the descriptor's position where it is, so the load that follows still reads from
  // the file's start. A file shorter than the header gets no warning.
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return;
  if (header[0] != 0x7f || header[1] != 'E') return;
  // The ELF machine field, little-endian, at bytes 18 and 19.
  const uint16_t machine = static_cast<uint16_t>(header[18] | (header[19] << 8));
  if (machine == EM_ALPHA || machine == EM_ALPHA_STANDARD) return;
  SIM_WARN("%s is an ELF file for machine %u (0x%x), not an Alpha executable (0x%x); it is loaded as Alpha code\n",
           name, static_cast<unsigned>(machine), static_cast<unsigned>(machine), static_cast<unsigned>(EM_ALPHA));
}

}  // namespace

bool Loader::LoadFromDevice(const char* Filename, AlphaProcessor* processor, const char** argv, const char** argp) {
  FILE* file = fopen(Filename, "rb");
  if (file == nullptr) {
    // The open of a FIFO that nobody writes, which a handled signal interrupted:
    // the run ends on the signal, not on the file.
    if (errno == EINTR) Regression::EndIfSignalled();
    printf("Error reading input file: %s\n", Filename);
    fflush(stdout);
    return false;
  }
  // Only the descriptor is used; the FILE is never read through, and fclose closes the descriptor
  // too.
  WarnUnlessAlphaMachine(fileno(file), Filename);
  const bool result = LoadFromDevice(fileno(file), processor, argv, argp);
  fclose(file);
  // Added to whatever more specific message the load printed.
  if (!result) Message("Could not load file!\n");
  return result;
}

bool Loader::LoadFromDevice(int fd, AlphaProcessor* processor, const char** argv, const char** argp) {
  AlphaBinaryExecFile file;
  // One read fills the file header, the a.out header and room for MAX_SECTIONS section headers; a
  // file shorter than the whole struct is refused, ELF files included.
  if (ReadFully(fd, &file, sizeof file) != sizeof file) return false;
  // The ELF magic's first two bytes read as a little-endian quadword half; the ELF path reads its
  // own header from the current position, so the descriptor goes back to offset 0 first.
  if (file.FileHeader.MagicNumber == 0x457f) {
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    return LoadELFFromDevice(fd, processor, argv, argp);
  }
  // More sections than the array holds would index past SectionHeaders.
  if (file.FileHeader.NumberOfSections > AlphaBinaryExecFile::MAX_SECTIONS) {
    printf("Too many section headers: %d (at most %d)\n", file.FileHeader.NumberOfSections,
           AlphaBinaryExecFile::MAX_SECTIONS);
    fflush(stdout);
    return false;
  }
  bool entryLoaded = false;
  for (int i = 0; i < file.FileHeader.NumberOfSections; ++i) {
    const AlphaBinarySectionHeader& h = file.SectionHeaders[i];
    if (!LoadSegmentIntoMemorySystem(fd, &file, &file.SectionHeaders[i], processor)) return false;
    // A section with no bytes in the file is skipped by the load and cannot hold the entry point
    // either.
    if (h.SectionPointer != 0 && Holds(h.VirtualAddress, h.Size, file.AOutHeader.InitialPC)) entryLoaded = true;
  }
  if (!EntryPointLoaded(entryLoaded, file.AOutHeader.InitialPC)) return false;
  *processor->GetProgramCounter() = file.AOutHeader.InitialPC;
  // Set before BuildInitialStack, which writes its image at the stack pointer it reads.
  processor->GetIntegerRegisterSet()[sp] = STACK_BASE;
  processor->GetIntegerRegisterSet()[gp] = file.AOutHeader.GPValue;
  return BuildInitialStack(processor, argv, argp);
}

bool Loader::LoadELFFromDevice(int fd, AlphaProcessor* processor, const char** argv, const char** argp) {
  LinuxAlphaBinaryExecFile file;
  // The program headers are taken as the bytes that follow the 64-byte file header in this one
  // read.
  if (ReadFully(fd, &file, sizeof file) != sizeof file) return false;
  if (file.FileHeader.ProgramHeaderTableCount > LinuxAlphaBinaryExecFile::MAX_PROGRAM_HEADERS) {
    printf("Too many program headers: %d (at most %d)\n", file.FileHeader.ProgramHeaderTableCount,
           LinuxAlphaBinaryExecFile::MAX_PROGRAM_HEADERS);
    fflush(stdout);
    return false;
  }
  bool entryLoaded = false;
  for (int i = 0; i < file.FileHeader.ProgramHeaderTableCount; ++i) {
    const LinuxAlphaBinaryProgramHeader& h = file.ProgramHeaders[i];
    if (!LoadELFSegmentIntoMemorySystem(fd, &file, &file.ProgramHeaders[i], processor)) return false;
    // Each program header is loaded whatever its Type, and only Size bytes of it, which is also
    // the span tested for the entry point.
    if (Holds(h.VirtualAddress, h.Size, file.FileHeader.InitialPC)) entryLoaded = true;
  }
  if (!EntryPointLoaded(entryLoaded, file.FileHeader.InitialPC)) return false;
  *processor->GetProgramCounter() = file.FileHeader.InitialPC;
  // Unlike the ECOFF path, gp is left as it was.
  processor->GetIntegerRegisterSet()[sp] = STACK_BASE;
  return BuildInitialStack(processor, argv, argp);
}

bool Loader::LoadSegmentIntoMemorySystem(int fd, AlphaBinaryExecFile*, AlphaBinarySectionHeader* section,
                                         AlphaProcessor* processor) {
  if (section->SectionPointer == 0) return true;  // no bytes in the file (bss)
  return LoadBytes(fd, section->SectionPointer, section->Size, section->VirtualAddress, processor);
}

bool Loader::LoadELFSegmentIntoMemorySystem(int fd, LinuxAlphaBinaryExecFile*, LinuxAlphaBinaryProgramHeader* segment,
                                            AlphaProcessor* processor) {
  // No segment is skipped here; a segment of size 0 passes LoadBytes without reading.
  return LoadBytes(fd, segment->SectionPointer, segment->Size, segment->VirtualAddress, processor);
}

bool Loader::LoadBytes(int fd, uint64_t fileOffset, uint64_t size, uint64_t address, AlphaProcessor* processor) {
  // The bytes must lie inside the file: nothing is buffered or copied for a
  // section that claims more than the file holds.
  const uint64_t fileSize = FileSize(fd);
  // Size is kept below 2^32 because CopyFromHost takes a 32-bit count; fileOffset is compared
  // first so that fileSize - fileOffset cannot wrap. For a 1000-byte file, offset 900 with size
  // 200 is refused (200 > 100).
  if ((size >> 32) != 0 || fileOffset > fileSize || size > fileSize - fileOffset) {
    Message("error loading section of file\n");
    return false;
  }
  // An empty section passes, once its offset lies within the file.
  if (size == 0) return true;
  std::vector<unsigned char> buffer(size);
  if (lseek(fd, static_cast<off_t>(fileOffset), SEEK_SET) != static_cast<off_t>(fileOffset) ||
      ReadFully(fd, buffer.data(), size) != size) {
    Message("error loading section of file\n");
    return false;
  }
  // The bytes go to the section's virtual address.
  if (!processor->CopyFromHost(address, buffer.data(), static_cast<uint32_t>(size))) {
    Message("Error writing into core\n");
    return false;
  }
  return true;
}

uint64_t Loader::InitialStackSize(const char** argv, const char** argp) {
  // argc's quadword, each argv and environment pointer plus one null terminator per list, then
  // every string with its NUL. For the default lists: 8 + 16 + 24 = 48 bytes of quadwords and 5 +
  // 11 + 11 = 27 bytes of strings, 75 in all.
  uint64_t size = 8 + 8 * (CountStrings(argv) + 1) + 8 * (CountStrings(argp) + 1);
  for (int i = 0; argv[i] != nullptr; ++i) size += strlen(argv[i]) + 1;
  for (int i = 0; argp[i] != nullptr; ++i) size += strlen(argp[i]) + 1;
  return size;
}

int64_t Loader::FormulateInitialStack(uint64_t StackBase, int argc, const char** argv, const char** argp,
                                      unsigned char* Output) {
  uint64_t position = 0;
  auto put64 = [&](uint64_t v) {
    memcpy(Output + position, &v, 8);
    position += 8;
  };
  // argc is written as given, while the pointer count comes from the list itself.
  put64(static_cast<uint64_t>(static_cast<int64_t>(argc)));
  const int argvSize = CountStrings(argv);
  const int argpSize = CountStrings(argp);
  // The simulated address of the first string: the strings follow the quadwords in the same block,
  // which lands at StackBase. With the default lists and StackBase 0x11ff00000, the strings start
  // at 0x11ff00030, 0x11ff00035 and 0x11ff00040.
  uint64_t address = StackBase + 8 + 8 * (argvSize + 1) + 8 * (argpSize + 1);
  for (int i = 0; i < argvSize; ++i) {
    put64(address);
    address += strlen(argv[i]) + 1;
  }
  // The null that ends argv; the one below ends the environment.
  put64(0);
  for (int i = 0; i < argpSize; ++i) {
    put64(address);
    address += strlen(argp[i]) + 1;
  }
  put64(0);
  // The strings go in the same order as their pointers, packed with no alignment, so each lands at
  // the address given to it above.
  for (int i = 0; i < argvSize; ++i) {
    const size_t n = strlen(argv[i]) + 1;
    memcpy(Output + position, argv[i], n);
    position += n;
  }
  for (int i = 0; i < argpSize; ++i) {
    const size_t n = strlen(argp[i]) + 1;
    memcpy(Output + position, argp[i], n);
    position += n;
  }
  // Equal to InitialStackSize for the same lists.
  return static_cast<int64_t>(position);
}

bool Loader::BuildInitialStack(AlphaProcessor* processor, const char** argv, const char** argp) {
  if (argv == nullptr) argv = defaultArguments;
  if (argp == nullptr) argp = defaultEnvironment;
  const int argc = CountStrings(argv);
  // The image is written upward from the stack pointer itself: argc at sp, then the pointers, then
  // the strings.
  const uint64_t stackPointer = processor->GetIntegerRegisterSet()[sp];
  // Sized for the lists at hand, so an environment of any size fits.
  std::vector<unsigned char> block(InitialStackSize(argv, argp));
  const int64_t size = FormulateInitialStack(stackPointer, argc, argv, argp, block.data());
  // The size fits a 32-bit count only while the lists stay below 4 GiB.
  processor->CopyFromHost(stackPointer, block.data(), static_cast<uint32_t>(size));
  return true;
}

bool Loader::DumpHeader(AlphaBinaryFileHeader* h) {
  printf("FileHeader->MagicNumber = %4.4x\n", h->MagicNumber);
  printf("FileHeader->NumberOfSections = %d\n", h->NumberOfSections);
  printf("FileHeader->TimeData = %8.8x\n", h->TimeData);
  printf("FileHeader->SymbolPointer = %llx\n", static_cast<ULongLong>(h->SymbolPointer));
  printf("FileHeader->OptionalHeader = %4.4x\n", h->OptionalHeader);
  printf("FileHeader->Flags = %4.4x\n", h->Flags);
  return true;
}

bool Loader::DumpHeader(AlphaBinaryAOutHeader* h) {
  printf("AOutHeader->MagicNumber = %4.4x\n", h->MagicNumber);
  printf("AOutHeader->Version = %4.4x\n", h->Version);
  printf("AOutHeader->BuildRevision = %4.4x\n", h->BuildRevision);
  printf("AOutHeader->Padding = %4.4x\n", h->Padding);
  printf("AOutHeader->TextSize = %llx\n", static_cast<ULongLong>(h->TextSize));
  printf("AOutHeader->DataSize = %llx\n", static_cast<ULongLong>(h->DataSize));
  printf("AOutHeader->BssSize = %llx\n", static_cast<ULongLong>(h->BssSize));
  printf("AOutHeader->InitialPC = %llx\n", static_cast<ULongLong>(h->InitialPC));
  printf("AOutHeader->TextStart = %llx\n", static_cast<ULongLong>(h->TextStart));
  printf("AOutHeader->DataStart = %llx\n", static_cast<ULongLong>(h->DataStart));
  printf("AOutHeader->BssStart = %llx\n", static_cast<ULongLong>(h->BssStart));
  printf("AOutHeader->GPRMask = %8.8x\n", h->GPRMask);
  printf("AOutHeader->FPRMask = %8.8x\n", h->FPRMask);
  printf("AOutHeader->GPValue = %llx\n", static_cast<ULongLong>(h->GPValue));
  return true;
}

bool Loader::DumpHeader(AlphaBinarySectionHeader* h) {
  printf("SectionHeader->Name = %.8s\n", h->Name);
  printf("SectionHeader->PhysicalAddress = %llx\n", static_cast<ULongLong>(h->PhysicalAddress));
  printf("SectionHeader->VirtualAddress = %llx\n", static_cast<ULongLong>(h->VirtualAddress));
  printf("SectionHeader->Size = %llx\n", static_cast<ULongLong>(h->Size));
  printf("SectionHeader->SectionPointer = %llx\n", static_cast<ULongLong>(h->SectionPointer));
  printf("SectionHeader->RelativePointer = %llx\n", static_cast<ULongLong>(h->RelativePointer));
  printf("SectionHeader->Options = %llx\n", static_cast<ULongLong>(h->Options));
  printf("SectionHeader->NumberOfRelocatableSymbols = %4.4x\n", h->NumberOfRelocatableSymbols);
  printf("SectionHeader->NumberOfOptions = %4.4x\n", h->NumberOfOptions);
  printf("SectionHeader->Flags = %8.8x\n", h->Flags);
  return true;
}

bool Loader::DumpHeader(AlphaBinaryExecFile* f) {
  printf("** Dump ExecFile Header\n");
  printf("-->AlphaBinaryFileHeader\n");
  DumpHeader(&f->FileHeader);
  printf("-->AlphaBinaryAOutHeader\n");
  DumpHeader(&f->AOutHeader);
  // Clamped to the array's length, so a header claiming more sections never reads past
  // SectionHeaders.
  const int n = f->FileHeader.NumberOfSections < AlphaBinaryExecFile::MAX_SECTIONS
                    ? f->FileHeader.NumberOfSections
                    : AlphaBinaryExecFile::MAX_SECTIONS;
  for (int i = 0; i < n; ++i) {
    printf("-->AlphaBinarySectionHeader %d\n", i);
    DumpHeader(&f->SectionHeaders[i]);
  }
  return true;
}

bool Loader::DumpHeader(LinuxAlphaBinaryFileHeader* h) {
  uint64_t padding;
  // Bytes 16 to 23 of the header, which hold FileType, Machine and Version, printed together as
  // one quadword.
  memcpy(&padding, reinterpret_cast<const unsigned char*>(h) + 16, 8);
  // Prints at most the 16 magic bytes, stopping at the first NUL.
  printf("FileHeader->MagicNumber = %.16s\n", reinterpret_cast<const char*>(h->MagicNumber));
  printf("FileHeader->Padding = %llx\n", static_cast<ULongLong>(padding));
  printf("FileHeader->InitialPC = %llx\n", static_cast<ULongLong>(h->InitialPC));
  printf("FileHeader->ProgramHeaderOffset = %llx\n", static_cast<ULongLong>(h->ProgramHeaderOffset));
  // Printed as a signed number, unlike the other offsets.
  printf("FileHeader->SectionHeaderOffset = %lld\n", static_cast<LongLong>(h->SectionHeaderOffset));
  printf("FileHeader->FileType = %4.4x\n", h->FileType);
  printf("FileHeader->Machine = %4.4x\n", h->Machine);
  printf("FileHeader->HeaderSize = %d\n", h->HeaderSize);
  printf("FileHeader->ProgramHeaderTableSize = %d\n", h->ProgramHeaderTableSize);
  printf("FileHeader->ProgramHeaderTableCount = %d\n", h->ProgramHeaderTableCount);
  printf("FileHeader->NumberOfSections = %d\n", h->NumberOfSections);
  printf("FileHeader->SectionHeaderStringIndex = %d\n", h->SectionHeaderStringIndex);
  return true;
}

bool Loader::DumpHeader(LinuxAlphaBinaryProgramHeader* h) {
  printf("ProgramHeader->Type = %d\n", static_cast<int>(h->Type));
  printf("ProgramHeader->Flags = %8.8x\n", h->Flags);
  printf("ProgramHeader->SectionPointer = %llx\n", static_cast<ULongLong>(h->SectionPointer));
  printf("ProgramHeader->VirtualAddress = %llx\n", static_cast<ULongLong>(h->VirtualAddress));
  printf("ProgramHeader->PhysicalAddress = %llx\n", static_cast<ULongLong>(h->PhysicalAddress));
  printf("ProgramHeader->Size = %llx\n", static_cast<ULongLong>(h->Size));
  printf("ProgramHeader->SizeInMemory = %llx\n", static_cast<ULongLong>(h->SizeInMemory));
  printf("ProgramHeader->Alignment = %llx\n", static_cast<ULongLong>(h->Alignment));
  return true;
}

bool Loader::DumpHeader(LinuxAlphaBinaryExecFile* f) {
  printf("** Dump ExecFile Header\n");
  printf("-->LinuxAlphaBinaryFileHeader\n");
  DumpHeader(&f->FileHeader);
  // Clamped as for the ECOFF sections, so no print goes past ProgramHeaders.
  const int n = f->FileHeader.ProgramHeaderTableCount < LinuxAlphaBinaryExecFile::MAX_PROGRAM_HEADERS
                    ? f->FileHeader.ProgramHeaderTableCount
                    : LinuxAlphaBinaryExecFile::MAX_PROGRAM_HEADERS;
  for (int i = 0; i < n; ++i) {
    printf("-->LinuxAlphaBinaryProgramHeader %d\n", i);
    DumpHeader(&f->ProgramHeaders[i]);
  }
  return true;
}

}  // namespace Quill
