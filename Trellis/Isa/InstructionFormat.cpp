// The definitions of InstructionFormat.h. The Fluxion binary.
#include "Trellis/Isa/InstructionFormat.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Trellis/Isa/FluxionReadFailure.h"
#include "Util/Regression.h"

namespace {

// What the reader knows about the stream it is reading: the name for
// messages, the bytes consumed, and the bytes left when the size is known.
struct ReadContext {
  // These defaults are restored before and after each program is read. bounded is set only when
  // the file's size is known, and left then counts down as bytes are consumed.
  const char* name = "Fluxion binary";
  uint64_t consumed = 0;
  bool bounded = false;
  uint64_t left = 0;
  std::vector<std::string> where;  // the records being read, outermost first
};
// A single context is shared by every reader function, so only one program can be read at a time;
// readEncodedProgramType resets it at the start and end of each read.
ReadContext context;

// Names the record being read for as long as it lives.
class Where {
 public:
  // Pushes a name such as "function 3" on construction and pops it on destruction, so a failure
  // deep inside names every enclosing record. The objects must be nested in the same way as the
  // reads.
  Where(const char* what, uint32_t index) { context.where.push_back(std::string(what) + " " + std::to_string(index)); }
  explicit Where(const char* what) { context.where.push_back(what); }
  ~Where() { context.where.pop_back(); }
  Where(const Where&) = delete;
  Where& operator=(const Where&) = delete;
};

// Joins the names outermost first. Inside "the function list" and then "function 3" it gives "the
// function list, function 3"; with no names it gives "the file".
std::string Place() {
  std::string s;
  for (const std::string& w : context.where) s += (s.empty() ? "" : ", ") + w;
  return s.empty() ? "the file" : s;
}

// Ends the reading: the file's name, what went wrong and where.
[[noreturn]] void End(const std::string& what) {
  // An example message is "name: bad Fluxion binary: ... (in the instruction list, instruction
  // record 7, at byte 1234)". The byte count includes only fields that were read completely.
  std::string msg = std::string(context.name) + ": " + what + " (in " + Place() + ", at byte " +
                    std::to_string(context.consumed) + ")\n";
  FluxionReadFailure(msg.c_str());
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* fmt, ...) {
  // A message longer than the buffer is cut short by vsnprintf.
  char what[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(what, sizeof what, fmt, ap);
  va_end(ap);
  End(std::string("bad Fluxion binary: ") + what);
}

// The stream could not be read: the system's reason. A read that a handled
// signal interrupted ends the run on the signal instead.
[[noreturn]] void ReadError(int error) {
  // EndIfSignalled may end the run; if it returns, the error is reported like any other.
  if (error == EINTR) Regression::EndIfSignalled();
  // An error code of zero is reported as EIO, so the message always carries a reason.
  End(std::string("cannot read: ") + std::strerror(error != 0 ? error : EIO));
}

// Reads one item of n bytes as a single block. A short read is the end of
// the file, unless the stream says the read itself failed (a directory, an
// I/O error): then the message gives the system's reason.
void ReadBlock(FILE* file, void* to, size_t n) {
  // errno is cleared first so that a stale value is not reported for this read.
  errno = 0;
  // The field is read as one n-byte item, so amtread is 0 or 1, and a partly read field counts as
  // a failed read.
  size_t amtread = std::fread(to, n, 1, file);
  if (amtread != 1) {
    // ferror separates a failing read from a file that is too short; without an error, the file
    // ended inside the field.
    if (std::ferror(file)) ReadError(errno);
    Fail("the file ends in the middle of a %zu-byte field", n);
  }
  context.consumed += n;
  // left never drops below zero; if more bytes are read than the size allowed, the count stops at
  // zero.
  if (context.bounded) context.left = context.left >= n ? context.left - n : 0;
}

uint32_t Read32(FILE* file) {
  uint32_t v;
  ReadBlock(file, &v, sizeof v);
  // The file stores values in big-endian order, and ntohl converts them to host order.
  return ntohl(v);
}

uint64_t Read64(FILE* file) {
  uint64_t v;
  ReadBlock(file, &v, sizeof v);
  return ntohll(v);
}

// A list's count, checked against what is left of the file for elements of
// at least minSize bytes each, then its zero-filled array.
template <class List>
void ReadListHead(FILE* file, List* target, uint64_t minSize, const char* what) {
  target->length = Read32(file);
  target->items = nullptr;
  // An empty list gets no array and items stays null, which the release code skips.
  if (target->length == 0) return;
  // A count that cannot fit is rejected before any allocation. For example, 1000 instruction
  // records of at least 120 bytes each need 120000 bytes, so a file with less left ends the run
  // here. The product is taken in 64 bits.
  if (context.bounded && uint64_t(target->length) * minSize > context.left)
    Fail("%s count %u cannot fit in the %llu bytes left in the file", what, target->length,
         (unsigned long long)context.left);
  // calloc zero-fills the array, so every nested list starts with null items and zero length until
  // its own head is read.
  target->items = static_cast<decltype(target->items)>(std::calloc(target->length, sizeof(*target->items)));
  if (!target->items) Fail("cannot allocate %u %s entries", target->length, what);
}

// A list: its head (ReadListHead, for what), then each item by
// readItem(file, &item), named "<item> <index>" in messages while it is read
// (unnamed when item is null). More than maxLength items end the run.
template <class List, class ReadItem>
void ReadList(FILE* file, List* target, uint64_t minSize, const char* what, const char* item, ReadItem readItem,
              uint32_t maxLength = UINT32_MAX) {
  ReadListHead(file, target, minSize, what);
  // This is checked after the head is read, so the array already exists when an over-long count
  // ends the run.
  if (target->length > maxLength) Fail("%u %ss; an instruction has at most %u", target->length, what, maxLength);
  for (uint32_t i = 0; i < target->length; ++i) {
    // Unnamed items, such as string bytes and instruction ids, are read without a Where, so their
    // errors name only the enclosing record.
    if (!item) {
      readItem(file, &target->items[i]);
      continue;
    }
    // The Where lasts only for this item's read, so errors name the item that was being read.
    Where w(item, i);
    readItem(file, &target->items[i]);
  }
}

void CheckPort(uint32_t port, const char* kind) {
  // Ports 0 to FxMaxPort are accepted; any higher port ends the run.
  if (port > FxMaxPort) Fail("%s names port %u; ports are 0 to %u", kind, port, FxMaxPort);
}

// Smallest file size of the elements of each list.
constexpr uint64_t ProducerSize = 8;
// Each size is the record's fixed fields plus four bytes for each nested list's count. For
// example, a function is 4+8+4+8+4+4 bytes of fields plus 4 for its name's count, 36 bytes in all.
constexpr uint64_t PortListSize = 4;
constexpr uint64_t FunctionSize = 4 + 8 + 4 + 8 + 4 + 4 + 4;
// An instruction is 112 bytes of fixed fields (opcode, id, PC, immediate, sixteen longs, the
// five-word link and the latency type), followed by the two port-list counts, 120 bytes in all.
constexpr uint64_t InstructionSize = 112 + 4 + 4;
// A shared arc and an external label are each three list counts; an arc use is two.
constexpr uint64_t SharedArcSize = 4 + 4 + 4;
constexpr uint64_t ExternLabelSize = 4 + 4 + 4;
constexpr uint64_t ArcUseSize = 4 + 4;

}  // namespace

// Takes the first four bytes in memory as the high word. Each half is converted with ntohl and the
// first is shifted up 32 bits, which reads a big-endian 64-bit value correctly on either host byte
// order.
unsigned long long ntohll(unsigned long long x) {
  uint32_t words[2];
  std::memcpy(words, &x, sizeof words);
  return (static_cast<unsigned long long>(ntohl(words[0])) << 32) | ntohl(words[1]);
}

// Each reader takes one fixed-size big-endian field. Signed and enum types are converted from the
// 32-bit word with no range check.
void readUnsignedLongType(FILE* file, uint32_t* target) { *target = Read32(file); }
void readVersionType(FILE* file, Version* target) { *target = Read32(file); }
void readSluiceFxOpCodeType(FILE* file, SluiceFxOpCode* target) { *target = Read32(file); }
void readPCType(FILE* file, PC* target) { *target = Read64(file); }
void readImmediateType(FILE* file, Immediate* target) { *target = Read64(file); }
void readLongType(FILE* file, int32_t* target) { *target = int32_t(Read32(file)); }
void readInstructionIDType(FILE* file, InstructionID* target) { *target = InstructionID(Read32(file)); }
void readMemSequenceType(FILE* file, MemSequence* target) { *target = MemSequence(Read32(file)); }
void readOrbitSizeType(FILE* file, OrbitSize* target) { *target = Read32(file); }
void readInputArgTypeType(FILE* file, InputArgType* target) { *target = InputArgType(Read32(file)); }
void readOutputArgTypeType(FILE* file, OutputArgType* target) { *target = OutputArgType(Read32(file)); }
void readLatencyTypeType(FILE* file, LatencyType* target) { *target = LatencyType(Read32(file)); }
// A single raw byte, with no byte-order conversion.
void readUnsignedCharType(FILE* file, unsigned char* target) { ReadBlock(file, target, 1); }

void readCharStringType(FILE* file, CharString* target) {
  // The array holds exactly the counted bytes; no terminating zero is added.
  ReadList(file, target, 1, "string byte", nullptr, readUnsignedCharType);
}

void readEncodedProducerType(FILE* file, EncodedProducer* target) {
  readInstructionIDType(file, &target->inst);
  readOutputArgTypeType(file, &target->type);
  // The port is checked after both fields are read, so the byte count in the message points just
  // past the entry.
  CheckPort(target->type, "producer entry");
}

void readEncodedConsumerType(FILE* file, EncodedConsumer* target) {
  readInstructionIDType(file, &target->inst);
  readInputArgTypeType(file, &target->type);
  CheckPort(target->type, "consumer entry");
}

void readEncodedProducer__ListType(FILE* file, _EncodedProducerList* target) {
  ReadList(file, target, ProducerSize, "producer", "producer", readEncodedProducerType);
}

void readEncodedConsumer__ListType(FILE* file, _EncodedConsumerList* target) {
  // Consumer entries are also eight bytes, an id and a port, so this list uses ProducerSize as
  // well.
  ReadList(file, target, ProducerSize, "consumer", "consumer", readEncodedConsumerType);
}

void readEncodedInputType(FILE* file, EncodedInput* target) { readEncodedProducer__ListType(file, target); }
void readEncodedOutputType(FILE* file, EncodedOutput* target) { readEncodedConsumer__ListType(file, target); }

void readEncodedInput__ListType(FILE* file, _EncodedInputList* target) {
  // At most FxMaxPort + 1 port lists are allowed, one for each port number from 0 to FxMaxPort.
  ReadList(file, target, PortListSize, "input port list", "input port", readEncodedInputType, FxMaxPort + 1);
}

void readEncodedOutput__ListType(FILE* file, _EncodedOutputList* target) {
  ReadList(file, target, PortListSize, "output port list", "output port", readEncodedOutputType, FxMaxPort + 1);
}

void readSluiceLinkType(FILE* file, SluiceLink* target) {
  readMemSequenceType(file, &target->epochOrderPrev);
  readMemSequenceType(file, &target->epochOrder);
  readMemSequenceType(file, &target->epochOrderNext);
  readOrbitSizeType(file, &target->orbitSize);
  readMemSequenceType(file, &target->lastStoreSequenceNumber);
}

// Fields are read in the order the file stores them, which this sequence alone defines; the
// struct's member order plays no part.
void readEncodedInstructionType(FILE* file, EncodedInstruction* target) {
  readSluiceFxOpCodeType(file, &target->opcode);
  readInstructionIDType(file, &target->id);
  readPCType(file, &target->pc);
  readImmediateType(file, &target->immediate);
  readLongType(file, &target->extraInstructions);
  readLongType(file, &target->regNum);
  readLongType(file, &target->threadAdvanceAmount);
  readLongType(file, &target->stubID);
  readLongType(file, &target->isForLocalStub);
  readLongType(file, &target->isZeroStore);
  readLongType(file, &target->inAisZero);
  readLongType(file, &target->inBisZero);
  readLongType(file, &target->outAisZero);
  readLongType(file, &target->reportValue);
  readLongType(file, &target->isPinned);
  readLongType(file, &target->pinRow);
  readLongType(file, &target->pinColumn);
  readLongType(file, &target->isForFunctionCall);
  readLongType(file, &target->waveAdvanceAmount);
  readLongType(file, &target->lineno);
  readSluiceLinkType(file, &target->link);
  readLatencyTypeType(file, &target->latencyType);
  readEncodedInput__ListType(file, &target->inputs);
  readEncodedOutput__ListType(file, &target->outputs);
}

void readEncodedInstruction__ListType(FILE* file, _EncodedInstructionList* target) {
  ReadList(file, target, InstructionSize, "instruction record", "instruction record",
           [target](FILE* f, EncodedInstruction* record) {
             readEncodedInstructionType(f, record);
             // The index comes from the record's address in the array, since ReadList passes only
             // a pointer. For example, the fourth record must have id 3.
             const uint32_t i = uint32_t(record - target->items);
             if (record->id != InstructionID(i))
               Fail("the record's id is %d; an instruction's id must be its position, %u", record->id, i);
           });
}

void readEncodedFunctionType(FILE* file, EncodedFunction* target) {
  readInstructionIDType(file, &target->firstInstruction);
  readPCType(file, &target->pc);
  readLongType(file, &target->stubID);
  readPCType(file, &target->localInvocationPC);
  readLongType(file, &target->isNativeEntry);
  readLongType(file, &target->isMain);
  readCharStringType(file, &target->name);
}

void readEncodedFunction__ListType(FILE* file, _EncodedFunctionList* target) {
  ReadList(file, target, FunctionSize, "function", "function", readEncodedFunctionType);
}

void readInstructionID__ListType(FILE* file, _InstructionIDList* target) {
  ReadList(file, target, 4, "instruction id", nullptr, readInstructionIDType);
}

void readImmRelocationTableType(FILE* file, ImmRelocationTable* target) {
  // The relocation table's ids are read unnamed, so this Where gives the place for its errors.
  Where w("the relocation table");
  readInstructionID__ListType(file, target);
}

void readEncodedLabelUseAsArcType(FILE* file, EncodedLabelUseAsArc* target) {
  readEncodedProducer__ListType(file, &target->producers);
  readEncodedConsumer__ListType(file, &target->consumers);
}

void readEncodedLabelUseAsArc__ListType(FILE* file, _EncodedLabelUseAsArcList* target) {
  ReadList(file, target, ArcUseSize, "arc use", "arc use", readEncodedLabelUseAsArcType);
}

void readEncodedSharedArcTableEntryType(FILE* file, EncodedSharedArcTableEntry* target) {
  readCharStringType(file, &target->name);
  readEncodedConsumer__ListType(file, &target->consumers);
  readEncodedProducer__ListType(file, &target->producers);
}

void readEncodedSharedArcTableType(FILE* file, EncodedSharedArcTable* target) {
  ReadList(file, target, SharedArcSize, "shared arc", "shared arc", readEncodedSharedArcTableEntryType);
}

void readEncodedExternLabelTableEntryType(FILE* file, EncodedExternLabelTableEntry* target) {
  readCharStringType(file, &target->label);
  readInstructionID__ListType(file, &target->immediateUses);
  readEncodedLabelUseAsArc__ListType(file, &target->arcUses);
}

void readEncodedExternLabelTableType(FILE* file, EncodedExternLabelTable* target) {
  ReadList(file, target, ExternLabelSize, "external label", "external label", readEncodedExternLabelTableEntryType);
}

void readEncodedProgramType(FILE* file, EncodedProgram* target, const char* name) {
  // Resets the shared context so that no state from an earlier read, such as names or counts,
  // carries into this one.
  context = ReadContext();
  context.name = name ? name : "Fluxion binary";
  struct stat st;
  long at = std::ftell(file);
  // Only a regular file whose size is at least the current position is bounded, with left set to
  // the size minus the start position. Other streams are read unbounded, so a count that is too
  // large shows up only as a short read.
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size >= at) {
    context.bounded = true;
    context.left = uint64_t(st.st_size - at);
  }
  {
    // The sections are read in file order: the version, relocations, shared arcs, external labels,
    // functions and then instructions.
    Where w("the version word");
    readVersionType(file, &target->version);
  }
  readImmRelocationTableType(file, &target->immRelocations);
  {
    Where w("the shared-arc table");
    readEncodedSharedArcTableType(file, &target->sharedArcs);
  }
  {
    Where w("the external-label table");
    readEncodedExternLabelTableType(file, &target->externLabels);
  }
  {
    Where w("the function list");
    readEncodedFunction__ListType(file, &target->functions);
  }
  {
    Where w("the instruction list");
    readEncodedInstruction__ListType(file, &target->instructions);
  }
  // The context is cleared again afterwards. target keeps the arrays, which freeEncodedProgram
  // releases.
  context = ReadContext();
}
