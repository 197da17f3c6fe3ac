// The definitions of AlphaInstruction.h. One decoded Alpha instruction word.
#include "Engines/SimulatedAlpha/AlphaInstruction.h"

#include <cstring>

#include "Engines/SimulatedAlpha/AlphaDecodingTables.h"
#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Util/SimOutput.h"

namespace Quill {

namespace {

typedef unsigned long long ULongLong;
typedef long long LongLong;

// Copies the 64 bits unchanged into a double, with no numeric conversion, so that a floating-point
// register image can be printed.
double AsDouble(uint64_t v) {
  double d;
  memcpy(&d, &v, sizeof d);
  return d;
}

// Only the low 32 bits are read as a float; it is widened to double for printf's %f.
double LowAsSingle(uint64_t v) {
  uint32_t w = static_cast<uint32_t>(v);
  float f;
  memcpy(&f, &w, sizeof f);
  return f;
}

// Decode's isLoad flag comes from this list of operation numbers, not from the row's Type column;
// IsStoreOperation and IsConditionalBranchOperation work the same way.
bool IsLoadOperation(AlphaOpCode op) {
  switch (op) {
    case ldbu: case ldq_u: case ldwu: case ldf: case ldg: case lds: case ldt:
    case ldl: case ldq: case ldl_l: case ldq_l:
      return true;
    default:
      return false;
  }
}

bool IsStoreOperation(AlphaOpCode op) {
  switch (op) {
    case stw: case stb: case stq_u: case stf: case stg: case sts: case stt:
    case stl: case stq: case stl_c: case stq_c:
      return true;
    default:
      return false;
  }
}

bool IsConditionalBranchOperation(AlphaOpCode op) {
  switch (op) {
    case fbeq: case fblt: case fble: case fbne: case fbge: case fbgt:
    case blbc: case beq: case blt: case ble: case blbs: case bne: case bge: case bgt:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Decode never writes ProgramCounter, NextProgramCounter or isUnconditionalBranch, so this is the
// only step here that zeroes them between words.
void AlphaInstruction::Clear() {
  RawInstruction = 0;
  ProgramCounter = 0;
  NextProgramCounter = 0;
  theFormat = UnknownFormat;
  theOpCode = NoCode;
  Type = 0;
  Ra = Rb = Rc = 0;
  MemoryDisplacement = 0;
  Function = 0;
  OpFunction = 0;
  BranchDisplacement = 0;
  LiteralOrNot = false;
  Literal = 0;
  PALCode = 0;
  MemoryAddress = 0;
  ReadOrWrite = 0;
  isLoad = isStore = isConditionalBranch = isUnconditionalBranch = false;
}

// Bits 31-26 of the word index TopLevelTable. A row with a TableLink hands the word to its
// DecodeLink, and SubTableRow picks the final row from that index. For example, word 0x40010402
// gives major 0x10. Ra, Rb, Rc and the other fields are filled only on success.
bool AlphaInstruction::Decode(uint32_t word, bool IsSpeculative) {
  RawInstruction = word;
  const uint32_t major = word >> 26;
  const AlphaOp* row = &TopLevelTable[major];
  // theOpCode is set to NoCode here so that DumpInstruction prints the word as invalid. A
  // speculative decode stays silent.
  if (row->OpCode == NoCode) {
    theOpCode = NoCode;
    if (!IsSpeculative) SIM_WARN("unknown opcode: %x\n", major);
    return false;
  }
  if (row->TableLink != nullptr) {
    const uint32_t sub = row->DecodeLink(word);
    const AlphaOp* subRow = SubTableRow(major, sub);
    // On this path theOpCode keeps whatever value it had before.
    if (subRow->OpCode == NoCode) {
      if (!IsSpeculative) SIM_WARN("unknown opcode %x.%x\n", major, sub);
      return false;
    }
    row = subRow;
  }
  theFormat = row->Format;
  theOpCode = row->OpCode;
  Type = static_cast<int>(row->Type);
  // The fields of every format are extracted whatever the row's format; theFormat decides which of
  // them are meaningful.
  Ra = (word >> 21) & 31;
  Rb = (word >> 16) & 31;
  Rc = word & 31;
  // The low 16 bits as a signed value, e.g. 0xfff8 gives -8.
  MemoryDisplacement = static_cast<int16_t>(word & 0xffff);
  Function = word & 0xffff;
  // Bits 11-5, seven bits.
  OpFunction = (word >> 5) & 0x7f;
  // Shifting left by 11 puts bit 20 in the sign position, and the arithmetic right shift
  // sign-extends the 21-bit field. Multiplying by 4 turns instructions into bytes: a field of
  // 0x1fffff gives -1, so -4.
  BranchDisplacement = static_cast<int64_t>(static_cast<int32_t>(word << 11) >> 11) * 4;
  // Bit 12 chooses the 8-bit literal in bits 20-13 over Rb.
  LiteralOrNot = ((word >> 12) & 1) != 0;
  Literal = (word >> 13) & 0xff;
  // The low 26 bits.
  PALCode = word & 0x3ffffff;
  // Both are cleared so that a reused record carries no address from the previous word.
  MemoryAddress = 0;
  ReadOrWrite = 0;
  isLoad = IsLoadOperation(theOpCode);
  isStore = IsStoreOperation(theOpCode);
  isConditionalBranch = IsConditionalBranchOperation(theOpCode);
  return true;
}

// All three register values print as zero.
const char* AlphaInstruction::ToString(std::string& s) { return ToString(s, 0, 0, 0); }

const char* AlphaInstruction::ToString(std::string& s, AlphaProcessor* Proc) {
  // The format alone picks the register file. Each index is masked to 0-31.
  const uint64_t* regs =
      theFormat == FloatingPointInstruction ? Proc->FloatingPointRegisters : Proc->GeneralPurposeRegisters;
  return ToString(s, regs[Ra & 31], regs[Rb & 31], regs[Rc & 31]);
}

const char* AlphaInstruction::ToString(std::string& s, uint64_t a, uint64_t b, uint64_t c) {
  s.clear();
  char buffer[4096];
  // ReverseMapping is read only for codes strictly between NoCode and InstructionCodes; any other
  // code prints an empty name.
  const AlphaOp* row = (theOpCode > NoCode && theOpCode < InstructionCodes) ? ReverseMapping[theOpCode] : nullptr;
  // Prefix: the PC in hex, the raw word as eight hex digits, then the name right-aligned in ten
  // columns.
  snprintf(buffer, sizeof buffer, "%llx: %8.8x:\t%10s\t\t", static_cast<ULongLong>(ProgramCounter), RawInstruction,
           row != nullptr ? row->Name : "");
  s += buffer;
  const char* na = AlphaRegisterNames[Ra & 31];
  const char* nb = AlphaRegisterNames[Rb & 31];
  const char* nc = AlphaRegisterNames[Rc & 31];
  // Clearing the buffer makes UnknownFormat append nothing after the prefix.
  buffer[0] = 0;
  switch (theFormat) {
    case MemoryInstruction:
      snprintf(buffer, sizeof buffer, "%s, %s + #%lld\t: %s=%llx, %s=%llx:\tmem_addr=%llx", na, nb,
               static_cast<LongLong>(MemoryDisplacement), na, static_cast<ULongLong>(a), nb, static_cast<ULongLong>(b),
               static_cast<ULongLong>(MemoryAddress));
      break;
    case FloatingPointMemoryInstruction:
      // Each floating value is shown three ways: raw bits, as a double, and its low half as a
      // single.
      snprintf(buffer, sizeof buffer, "f%d, %s + #%lld\t: f%d=%llx (%f,%f), %s=%llx:\tmem_addr=%llx", Ra, nb,
               static_cast<LongLong>(MemoryDisplacement), Ra, static_cast<ULongLong>(a), AsDouble(a), LowAsSingle(a), nb,
               static_cast<ULongLong>(b), static_cast<ULongLong>(MemoryAddress));
      break;
    case MemoryWithFunctionInstruction:
      snprintf(buffer, sizeof buffer, "%s, %s\t: %s=%llx, %s=%llx", na, nb, na, static_cast<ULongLong>(a), nb,
               static_cast<ULongLong>(b));
      break;
    case BranchInstruction:
      snprintf(buffer, sizeof buffer, "%s, #%lld\t: %s=%llx (%lld)", na, static_cast<LongLong>(BranchDisplacement), na,
               static_cast<ULongLong>(a), static_cast<LongLong>(a));
      break;
    case FloatingPointBranchInstruction:
      snprintf(buffer, sizeof buffer, "f%d, #%lld\t: f%d=%f (%f)", Ra, static_cast<LongLong>(BranchDisplacement), Ra,
               AsDouble(a), LowAsSingle(a));
      break;
    case OperateInstruction:
      // The literal form shows the literal where Rb would be and omits Rb's value.
      if (LiteralOrNot)
        snprintf(buffer, sizeof buffer, "%s <- %s, #%llx (%llu)\t: %s=%llx (%lld), %s=%llx (%lld)", nc, na,
                 static_cast<ULongLong>(Literal), static_cast<ULongLong>(Literal), nc, static_cast<ULongLong>(c), static_cast<LongLong>(c),
                 na, static_cast<ULongLong>(a), static_cast<LongLong>(a));
      else
        snprintf(buffer, sizeof buffer, "%s <- %s, %s\t: %s=%llx (%lld), %s=%llx (%lld), %s=%llx (%lld)", nc, na, nb,
                 nc, static_cast<ULongLong>(c), static_cast<LongLong>(c), na, static_cast<ULongLong>(a), static_cast<LongLong>(a), nb,
                 static_cast<ULongLong>(b), static_cast<LongLong>(b));
      break;
    case FloatingPointInstruction:
      snprintf(buffer, sizeof buffer,
               "f%d <- f%d, f%d\t: f%d=%llx (%f,%f), f%d=%llx (%f,%f) f%d=%llx (%f,%f)", Rc, Ra, Rb, Rc,
               static_cast<ULongLong>(c), AsDouble(c), LowAsSingle(c), Ra, static_cast<ULongLong>(a), AsDouble(a),
               LowAsSingle(a), Rb, static_cast<ULongLong>(b), AsDouble(b), LowAsSingle(b));
      break;
    case PALInstruction:
      snprintf(buffer, sizeof buffer, "#%d", static_cast<int>(PALCode));
      break;
    case UnknownFormat:
      break;
  }
  s += buffer;
  // The pointer points into s and stays valid only while s is not changed.
  return s.c_str();
}

bool AlphaInstruction::DumpInstruction(FILE* Device, AlphaProcessor* Proc) {
  // Only theOpCode decides between the disassembly line and the invalid-word line. The return
  // value reports which one was printed.
  if (theOpCode != NoCode) {
    std::string s;
    fprintf(Device, "%s\n", ToString(s, Proc));
    return true;
  }
  fprintf(Device, "\t-- invalid instruction: %8.8x\n", RawInstruction);
  return false;
}

}  // namespace Quill
