#pragma once
// The instruction set as data: one row per opcode (name, class list or the
// opcode whose list it shares, port counts), the instruction-class names, and
// the filling of the name and class tables for the program's flavour.
//
// The rows cover every opcode of both programs (0-660); which of them a
// program has is decided at start-up by its flavour (Util/Flavour.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Trellis/Isa/FxOpCode.h"
#include "Util/Flavour.h"

struct FxOpCodeRow {
  const char* name;
  int32_t share;         // the earlier opcode whose class list (and class) this one shares, or -1
  uint32_t classCount;   // own class list: classCount ids in classes[]
  uint32_t classes[9];
  uint8_t ports[4];        // explicit inputs, automatic inputs, explicit outputs, automatic outputs
  uint8_t gliderPorts[4];  // the same in glider, where a few classes declare other ports
  bool token;              // glider's token-ordered opcodes 645-660
};

class IsaTables {
 public:
  static constexpr uint32_t ClassCount = 38;  // class ids 1..38
  static constexpr uint32_t RowCount = FxLastGliderOpCode + 1;

  // The row of opcode op (0..RowCount-1), whatever the flavour.
  static const FxOpCodeRow& Row(uint32_t op);
  // The RowCount row numbers ordered by name (as strcmp orders them) and,
  // among equal names, by number.
  static const uint16_t* RowsByName();
  // The name of class id 1..ClassCount; "" for any other id.
  static const char* ClassName(uint32_t id);
  // The opcode of a name among all rows (both programs), or -1.
  static int32_t Lookup(const std::string& name);
  // The class list of op: its own, or that of the opcode it shares.
  static const FxOpCodeRow& ListRow(uint32_t op);
  // Port counts of op's class for a flavour (0 explicit in, 1 automatic in,
  // 2 explicit out, 3 automatic out).
  static uint32_t Ports(uint32_t op, bool glider, int which) {
    return glider ? Row(op).gliderPorts[which] : Row(op).ports[which];
  }

  // Sets FxOpCodeName's entries behind the last opcode for the flavour.
  static void FillNames();

  // Fills the tables of Instruction for the program's flavour, in the order
  // the start-up relies on: the two name maps (FillNameMaps), then the class
  // tables (FillClasses).
  template <class NameToOpcode, class OpcodeToName, class ClassTable, class ClassNameTable>
  static void Fill(NameToOpcode& nameToOpcode, OpcodeToName& opcodeToName, ClassTable& instructionClasses,
                   ClassNameTable& instructionClassNames) {
    FillNameMaps(nameToOpcode, opcodeToName);
    FillClasses(instructionClasses, instructionClassNames);
  }

  // The two name maps for the program's flavour (name then number, for every
  // opcode in number order), after FillNames.
  template <class NameToOpcode, class OpcodeToName>
  static void FillNameMaps(NameToOpcode& nameToOpcode, OpcodeToName& opcodeToName) {
    FillNames();
    const uint32_t last = FxLastOpCode();
    nameToOpcode.clear();
    opcodeToName.clear();
    // Both maps are built in their own order, each entry placed at the end:
    // numbers ascend, and the names come in RowsByName's order (of two equal
    // names the later number stays, as when each is assigned in turn).
    for (uint32_t n = 0; n <= last; ++n) opcodeToName.emplace_hint(opcodeToName.end(), FxOpCode(n), Row(n).name);
    const uint16_t* byName = RowsByName();
    for (uint32_t k = 0; k < RowCount; ++k) {
      const uint32_t n = byName[k];
      if (n <= last) nameToOpcode.emplace_hint(nameToOpcode.end(), Row(n).name, FxOpCode(n))->second = FxOpCode(n);
    }
  }

  // The class tables for the program's flavour, after FillNames: the opcodes
  // with lists of their own; the shared lists, copied in number order; the
  // class names 1..38. Both tables are first made FxOpCodeCount() empty
  // entries; a second call writes the same entries again.
  template <class ClassTable, class ClassNameTable>
  static void FillClasses(ClassTable& instructionClasses, ClassNameTable& instructionClassNames) {
    FillNames();
    const uint32_t last = FxLastOpCode();
    instructionClasses.assign(FxOpCodeCount(), typename ClassTable::value_type());
    for (uint32_t n = 0; n <= last; ++n) {
      const FxOpCodeRow& r = Row(n);
      if (r.share >= 0) continue;
      instructionClasses[n] = typename ClassTable::value_type(r.classes, r.classes + r.classCount);
    }
    for (uint32_t n = 0; n <= last; ++n)
      if (Row(n).share >= 0) instructionClasses[n] = instructionClasses[Row(n).share];
    instructionClassNames.assign(FxOpCodeCount(), typename ClassNameTable::value_type());
    for (uint32_t id = 1; id <= ClassCount; ++id) instructionClassNames[id] = ClassName(id);
  }
};
