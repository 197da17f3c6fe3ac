// The definitions of Profile.h. The instruction profile.
#include "Trellis/Profile/Profile.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

namespace {
// The banners, line feed included, are written by WriteToFile and compared whole against each read
// line. A line with anything extra, even a trailing space, is not a banner.
const char* const kInstrNodesBanner = "/************* InstrNodes *************/\n";
const char* const kCacheLineNodesBanner = "/************* CacheLineNodes *************/\n";
const char* const kOpndArcsBanner = "/************* OpndArcs *************/\n";
const char* const kMemoryAccessArcsBanner = "/************* MemoryAccessArcs *************/\n";
const char* const kTemporalArcsBanner = "/************* TemporalArcs *************/\n";

// The values index the pattern table in ReadFromFile, so this order must match that table. NONE,
// at 0, has the empty pattern.
enum Section { NONE, INSTR_NODES, CACHE_LINE_NODES, OPND_ARCS, MEMORY_ACCESS_ARCS, TEMPORAL_ARCS };

// The fields of one line, in the order of its pattern.
struct LineFields {
  // Filled in the order the %d fields appear, while the %x field takes no slot. "(i3,0x40) : 5"
  // gives numbers 3 and 5 and address 0x40.
  int32_t numbers[3] = {0, 0, 0};  // the "%d" fields
  uint64_t address = 0;            // the "%x" field
  // A non-empty value is what makes ReadFromFile end the run instead of skipping the line.
  std::string outOfRange;          // a number that does not fit its field, as written
};

// The cast to unsigned char keeps characters with the high bit set from reaching isspace as
// negative values.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the digits of a number from text on; false when there is none.
// overflow is set when the value passes limit.
bool ReadDigits(const char*& text, int base, uint64_t limit, uint64_t& value, bool& overflow) {
  const char* begin = text;
  value = 0;
  overflow = false;
  for (;; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    int digit;
    // Hex letters map through their lower-case form: 'F' and 'f' both give 15.
    if (std::isdigit(c))
      digit = c - '0';
    else if (base == 16 && std::isxdigit(c))
      digit = std::tolower(c) - 'a' + 10;
    else
      break;
    // value * base + digit stays within limit exactly when value is at most (limit - digit) /
    // base. With limit 2147483647, value 214748364 and digit 8, the bound is 214748363, so the
    // number overflows. Digits are still consumed after an overflow, so the whole number is
    // available for the message.
    if (overflow || value > (limit - uint64_t(digit)) / uint64_t(base))
      overflow = true;
    else
      value = value * uint64_t(base) + uint64_t(digit);
  }
  // Reports whether any digit was read, even when the value overflowed.
  return text != begin;
}

// Scans a line by its section's pattern as formatted input does, with the
// numbers checked against their fields: "%d" is an optionally signed decimal
// number of the signed 32-bit range, "%x" a hexadecimal number (after an
// optional "0x") of 64 bits, each after any white space; a blank or a line
// feed in the pattern matches any run of white space, none included; every
// other character must be the line's next one. The line matches once all of
// its numbers are read. False when it does not match, or when a number is
// out of its range (fields.outOfRange then holds it).
bool ScanProfileLine(const char* text, const char* pattern, LineFields& fields) {
  // The loop below stops as soon as the last number is read, so anything after it in the pattern
  // or the line is never compared: "i5 : 7 extra" still matches.
  int fieldsLeft = 0;
  for (const char* p = pattern; *p != 0; ++p)
    if (*p == '%') ++fieldsLeft;
  int numberField = 0;
  for (const char* p = pattern; fieldsLeft > 0 && *p != 0; ++p) {
    if (*p == ' ' || *p == '\n') {
      while (IsSpace(*text)) ++text;
      continue;
    }
    if (*p != '%') {
      // A mismatched character leaves outOfRange empty, so the caller skips the line rather than
      // ending the run.
      if (*text != *p) return false;
      ++text;
      continue;
    }
    ++p;
    while (IsSpace(*text)) ++text;
    const char* start = text;
    uint64_t value = 0;
    bool overflow = false;
    if (*p == 'd') {
      const bool negative = *text == '-';
      if (*text == '-' || *text == '+') ++text;
      // A negative number may reach INT32_MAX + 1, so "-2147483648" is accepted while "2147483648"
      // is out of range.
      if (!ReadDigits(text, 10, uint64_t(INT32_MAX) + (negative ? 1 : 0), value, overflow)) return false;
      if (overflow) {
        // The recorded text starts at the sign, so the message shows the number as written.
        fields.outOfRange.assign(start, text);
        return false;
      }
      // Negated in 64 bits before narrowing, so 2147483648 read after a '-' becomes -2147483648
      // without overflow.
      fields.numbers[numberField++] = negative ? int32_t(-int64_t(value)) : int32_t(value);
    } else {
      // The prefix is skipped only when a hex digit follows, so "0xg" reads as the number 0 and
      // stops at the x.
      if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(static_cast<unsigned char>(text[2])))
        text += 2;
      start = text;
      if (!ReadDigits(text, 16, UINT64_MAX, value, overflow)) return false;
      if (overflow) {
        // The message always shows the 0x prefix, whether or not the line had one.
        fields.outOfRange = "0x" + std::string(start, text);
        return false;
      }
      fields.address = value;
    }
    --fieldsLeft;
  }
  return fieldsLeft == 0;
}

// Both directions name the file and the system's reason.
[[noreturn]] void CannotOpen(const std::string& fileName, const File& f) {
  SIM_CRASH("Profile: Cannot open profile file %s: %s, exiting\n", fileName.c_str(), std::strerror(f.Errno()));
}
}  // namespace

// The asserts check the node kinds that the static_casts below rely on.
OpndArc::OpndArc(Node* s, Node* d, int32_t w) : Arc(w) {
  TRELLIS_ASSERT(s != nullptr && s->IsInstrNode());
  TRELLIS_ASSERT(d != nullptr && d->IsInstrNode());
  src = static_cast<InstrNode*>(s);
  dst = static_cast<InstrNode*>(d);
}

// The data node comes first and the instruction second, the reverse of the file's "(i%d,0x%x)"
// order.
MemoryAccessArc::MemoryAccessArc(Node* d, Node* i, int32_t w) : Arc(w) {
  TRELLIS_ASSERT(d != nullptr && d->IsCacheLineNode());
  TRELLIS_ASSERT(i != nullptr && i->IsInstrNode());
  data = static_cast<CacheLineNode*>(d);
  instr = static_cast<InstrNode*>(i);
}

Profile::Profile() : window{-1, -1} {}

Profile::Profile(std::string fileName) : Profile() {
  // An empty name gives an empty profile without touching any file.
  if (!fileName.empty()) ReadFromFile(fileName);
}

// The profile owns its nodes and arcs; nothing keeps one past the profile.
Profile::~Profile() {
  // Each arc is deleted once through the profile's own lists. The nodes' successor and predecessor
  // lists hold the same pointers and are not walked here.
  for (const auto& entry : instrNodes) delete entry.second;
  for (const auto& entry : cacheLineNodes) delete entry.second;
  for (OpndArc* arc : opndArcs) delete arc;
  for (MemoryAccessArc* arc : memoryAccessArcs) delete arc;
  for (TemporalArc* arc : temporalArcs) delete arc;
}

ExecutionProfile* Profile::NewExecutionProfile() { return new Profile(); }

void Profile::Initialize(SimpleSimulator::Application* application, int initVal) {
  TRELLIS_ASSERT(application != nullptr && application->instructions != nullptr);
  // Seeds a node for every instruction and every consumer, and one operand arc per producer and
  // consumer pair, all with initVal. Nodes and arcs that already exist keep their weights.
  const std::vector<Instruction*> code = application->instructions->instructions;
  for (Instruction* inst : code) {
    if (inst == nullptr) continue;
    if (FindInstrNode(inst->id) == nullptr) {
      SIM_TRACE(Profile, "\tadding node %d\n", int(inst->id));
      AddInstrNode(inst->id, initVal);
    }
    for (const Instruction::OutputState& output : inst->outputs) {
      for (const Instruction::ConsumerState& consumer : output.consumers) {
        // A consumer that is not linked to its instruction is still named by its stored id, so it
        // gets a node too.
        const InstructionID c = consumer.inst != nullptr ? consumer.inst->id : consumer.id;
        if (FindInstrNode(c) == nullptr) {
          SIM_TRACE(Profile, "\tadding node %d\n", int(c));
          AddInstrNode(c, initVal);
        }
        // The lookup keeps two outputs that feed the same consumer from adding a second arc.
        if (FindOpndArc(inst->id, c) == nullptr) {
          SIM_TRACE(Profile, "\tadding arc (%d,%d)\n", int(inst->id), int(c));
          AddOpndArc(inst->id, c, initVal);
        }
      }
    }
  }
}

void Profile::AddInstrNode(InstructionID id, int32_t w) {
  // A duplicate id keeps the first node and its weight. File lines "i4 : 2" then "i4 : 9" leave
  // weight 2.
  if (instrNodes.count(id) == 0) instrNodes[id] = new InstrNode(id, w);
}

void Profile::AddCacheLineNode(DataID id, int32_t w) {
  if (cacheLineNodes.count(id) == 0) cacheLineNodes[id] = new CacheLineNode(id, w);
}

// Adds a new arc on every call without looking for an existing one. IncrementOpndArc and
// Initialize call FindOpndArc first to keep one arc per pair.
void Profile::AddOpndArc(InstructionID s, InstructionID d, int32_t w) {
  InstrNode* src = FindInstrNode(s);
  InstrNode* dst = FindInstrNode(d);
  TRELLIS_ASSERT(src != nullptr && dst != nullptr);
  OpndArc* arc = new OpndArc(src, dst, w);
  src->opndSuccs.push_back(arc);
  dst->opndPreds.push_back(arc);
  opndArcs.push_back(arc);
}

// Temporal arcs carry no weight, only order.
void Profile::AddTemporalArc(InstructionID earlier, InstructionID later) {
  InstrNode* e = FindInstrNode(earlier);
  InstrNode* l = FindInstrNode(later);
  TRELLIS_ASSERT(e != nullptr && l != nullptr);
  TemporalArc* arc = new TemporalArc(e, l);
  e->temporalSuccs.push_back(arc);
  l->temporalPreds.push_back(arc);
  temporalArcs.push_back(arc);
}

void Profile::AddMemoryAccessArc(DataID d, InstructionID i, int32_t w) {
  CacheLineNode* line = FindCacheLineNode(d);
  InstrNode* instr = FindInstrNode(i);
  TRELLIS_ASSERT(line != nullptr && instr != nullptr);
  MemoryAccessArc* arc = new MemoryAccessArc(line, instr, w);
  instr->memoryAccesses.push_back(arc);
  line->accessors.push_back(arc);
  memoryAccessArcs.push_back(arc);
}

InstrNode* Profile::FindInstrNode(InstructionID id) const {
  auto it = instrNodes.find(id);
  return it == instrNodes.end() ? nullptr : it->second;
}

CacheLineNode* Profile::FindCacheLineNode(DataID id) const {
  auto it = cacheLineNodes.find(id);
  return it == cacheLineNodes.end() ? nullptr : it->second;
}

// A linear search over the source's successors that returns the first arc to the destination.
OpndArc* Profile::FindOpndArc(InstructionID s, InstructionID d) const {
  InstrNode* node = FindInstrNode(s);
  if (node == nullptr) return nullptr;
  for (OpndArc* arc : node->opndSuccs) {
    TRELLIS_ASSERT(arc->IsOpndArc());
    if (arc->dst->id == d) return arc;
  }
  return nullptr;
}

// Searches from the instruction side, through its memory accesses.
MemoryAccessArc* Profile::FindMemoryAccessArc(DataID d, InstructionID i) const {
  InstrNode* node = FindInstrNode(i);
  if (node == nullptr) return nullptr;
  for (MemoryAccessArc* arc : node->memoryAccesses) {
    TRELLIS_ASSERT(arc->IsMemoryAccessArc());
    if (arc->data->id == d) return arc;
  }
  return nullptr;
}

void Profile::IncrementInstrNode(InstructionID id) {
  InstrNode* node = FindInstrNode(id);
  // Callers seed the graph first; a firing of an unknown instruction gets
  // its node on the spot rather than a wild write.
  if (node == nullptr) {
    AddInstrNode(id, 0);
    node = FindInstrNode(id);
  }
  node->Increment();
}

void Profile::IncrementCacheLineNode(DataID id) {
  CacheLineNode* node = FindCacheLineNode(id);
  if (node == nullptr) {
    AddCacheLineNode(id, 0);
    node = FindCacheLineNode(id);
  }
  node->Increment();
}

// The first token for a pair creates its arc with weight 1.
void Profile::IncrementOpndArc(InstructionID s, InstructionID d) {
  OpndArc* arc = FindOpndArc(s, d);
  if (arc != nullptr)
    arc->Increment();
  else
    AddOpndArc(s, d, 1);
}

void Profile::IncrementMemoryAccessArc(DataID d, InstructionID i) {
  MemoryAccessArc* arc = FindMemoryAccessArc(d, i);
  if (arc != nullptr)
    arc->Increment();
  else
    AddMemoryAccessArc(d, i, 1);
  // Each access is also counted on the cache line node, so a line's weight covers accesses from
  // every instruction.
  IncrementCacheLineNode(d);
}

void Profile::InstructionFiring(long id) { IncrementInstrNode(static_cast<InstructionID>(id)); }

void Profile::DataToken(long src, long dst) {
  const InstructionID s = static_cast<InstructionID>(src);
  const InstructionID d = static_cast<InstructionID>(dst);
  // AddInstrNode does nothing for an existing node. These calls make sure both ends exist, so
  // AddOpndArc's assertion holds.
  AddInstrNode(s, 0);
  AddInstrNode(d, 0);
  IncrementOpndArc(s, d);
  SIM_TRACE(Profile, "DataToken\n");
}

void Profile::MemoryAccess(long inst, DataID address) {
  const InstructionID i = static_cast<InstructionID>(inst);
  AddInstrNode(i, 0);
  // The cache line node must exist before IncrementMemoryAccessArc, whose arc creation asserts on
  // it.
  AddCacheLineNode(address, 0);
  IncrementMemoryAccessArc(address, i);
  SIM_TRACE(Profile, "MemoryAccess\n");
}

void Profile::WriteToFile(const std::string& fileName) {
  // Opened without the file's own crash, so that the message names the file.
  File f(false);
  // The file is truncated, so an earlier profile's lines cannot survive past the new end.
  if (f.Open(fileName, File::READ_WRITE_FLAGS | O_TRUNC, File::DEFAULT_MODE) != File::SUCCESS)
    CannotOpen(fileName, f);
  // Crash-on-error is switched on after the open, so any failing write ends the run.
  f.SetCrashOnError(true);
  f.Print("%s", kInstrNodesBanner);
  // Each node is written in the form its read pattern expects: node 7 with weight 3 becomes "i7 :
  // 3". Nodes come before arcs, so a read-back finds every node an arc names.
  for (const auto& entry : instrNodes) f.Print("i%d : %d\n", int(entry.first), int(entry.second->GetWeight()));
  f.Print("%s", kCacheLineNodesBanner);
  for (const auto& entry : cacheLineNodes)
    f.Print("0x%llx : %d\n", static_cast<unsigned long long>(entry.first), int(entry.second->GetWeight()));
  f.Print("%s", kOpndArcsBanner);
  for (OpndArc* arc : opndArcs) {
    TRELLIS_ASSERT(arc->IsOpndArc());
    f.Print("(i%d,i%d) : %d\n", int(arc->src->id), int(arc->dst->id), int(arc->GetWeight()));
  }
  f.Print("%s", kMemoryAccessArcsBanner);
  for (MemoryAccessArc* arc : memoryAccessArcs) {
    TRELLIS_ASSERT(arc->IsMemoryAccessArc());
    f.Print("(i%d,0x%llx) : %d\n", int(arc->instr->id), static_cast<unsigned long long>(arc->data->id),
            int(arc->GetWeight()));
  }
  f.Print("%s", kTemporalArcsBanner);
  for (TemporalArc* arc : temporalArcs) {
    TRELLIS_ASSERT(arc->IsTemporalArc());
    // Temporal arcs are written without a weight, matching the "(i%d,i%d)\n" pattern.
    f.Print("(i%d,i%d)\n", int(arc->src->id), int(arc->dst->id));
  }
  if (f.Close() != File::SUCCESS) SIM_CRASH("Profile: Cannot close profile file, exiting\n");
}

void Profile::ReportSkippedLines() const {
  // One skipped line prints "line", any other count prints "lines". The file named is the one read
  // most recently.
  if (skippedLines > 0)
    SimOutput::Print("Profile: skipped %d line%s of profile file %s that match no pattern of their section\n",
                     int(skippedLines), skippedLines == 1 ? "" : "s", inputFileName.c_str());
}

void Profile::ReadFromFile(std::string fileName) {
  // Read only: a missing file is an error, never created empty.
  File f(false);
  if (f.Open(fileName, File::READ_FLAGS) != File::SUCCESS) CannotOpen(fileName, f);
  Section section = NONE;
  std::string line;
  int lineNumber = 0;
  int skipped = 0;
  // last is set only when the file ends on a partial line, so that line is processed before the
  // loop ends. An empty tail breaks at once.
  for (bool last = false; !last;) {
    const File::FileStatus status = f.Read(line, '\n');
    ++lineNumber;
    // A read error ends the run rather than cutting the profile short.
    if (status == File::ERROR) SIM_CRASH("Profile: Unsuccessful node line read\n");
    if (status == File::END_OF_FILE) {
      // A last line without a line feed is read as if it had one.
      if (line.empty()) break;
      line += '\n';
      last = true;
    }
    // A banner may appear anywhere and switches the section. Repeating a banner just returns to
    // that section.
    if (line == kInstrNodesBanner) { section = INSTR_NODES; continue; }
    if (line == kCacheLineNodesBanner) { section = CACHE_LINE_NODES; continue; }
    if (line == kOpndArcsBanner) { section = OPND_ARCS; continue; }
    if (line == kMemoryAccessArcsBanner) { section = MEMORY_ACCESS_ARCS; continue; }
    if (line == kTemporalArcsBanner) { section = TEMPORAL_ARCS; continue; }

    // Lines that do not match their section's pattern (blank lines,
    // comments, cut-off lines) are skipped and counted. An arc must name
    // nodes read before it.
    if (section == NONE) continue;
    // Indexed by Section, so each entry sits at its enum value.
    static const char* const patterns[] = {"", "i%d : %d\n", "0x%x : %d\n", "(i%d,i%d) : %d\n",
                                           "(i%d,0x%x) : %d\n", "(i%d,i%d)\n"};
    // A fresh LineFields per line keeps an earlier line's numbers and out-of-range text from
    // carrying over.
    LineFields fields;
    if (!ScanProfileLine(line.c_str(), patterns[section], fields)) {
      // Out-of-range numbers end the run, while every other mismatch is only counted.
      if (!fields.outOfRange.empty())
        SIM_CRASH("Profile: the number %s in profile file %s at line %d is out of range (ids and weights are "
                  "signed 32-bit numbers, addresses 64-bit)",
                  fields.outOfRange.c_str(), fileName.c_str(), lineNumber);
      ++skipped;
      continue;
    }
    // Per section: node id and weight; cache line weight in a; source and destination of an
    // operand or temporal arc (weight in numbers[2]); and for memory-access arcs, the instruction
    // and the weight.
    const int32_t a = fields.numbers[0], b = fields.numbers[1];
    const uint64_t address = fields.address;
    switch (section) {
      case NONE:
        break;
      case INSTR_NODES:
        AddInstrNode(a, b);
        break;
      case CACHE_LINE_NODES:
        AddCacheLineNode(address, a);
        break;
      case OPND_ARCS:
        // Checked here so a dangling arc ends the run with a message naming the file, rather than
        // reaching AddOpndArc's assertion.
        if (FindInstrNode(a) == nullptr || FindInstrNode(b) == nullptr)
          SIM_CRASH("Profile: operand arc (i%d,i%d) names an instruction without a node in %s", a, b,
                    fileName.c_str());
        AddOpndArc(a, b, fields.numbers[2]);
        break;
      case MEMORY_ACCESS_ARCS:
        // A memory-access arc needs both its instruction node and its cache line node from earlier
        // sections.
        if (FindInstrNode(a) == nullptr || FindCacheLineNode(address) == nullptr)
          SIM_CRASH("Profile: memory-access arc (i%d,0x%llx) names a node that is missing in %s", a,
                    static_cast<unsigned long long>(address), fileName.c_str());
        AddMemoryAccessArc(address, a, b);
        break;
      case TEMPORAL_ARCS:
        if (FindInstrNode(a) == nullptr || FindInstrNode(b) == nullptr)
          SIM_CRASH("Profile: temporal arc (i%d,i%d) names an instruction without a node in %s", a, b,
                    fileName.c_str());
        AddTemporalArc(a, b);
        break;
    }
  }
  // Skipped lines add to the count left by earlier reads, so ReportSkippedLines totals every file
  // read.
  skippedLines += skipped;
  // Replaced on each read, so the report names only the last file.
  inputFileName = fileName;
  if (f.Close() != File::SUCCESS) SIM_CRASH("Profile: Cannot close profile file, exiting\n");
}
