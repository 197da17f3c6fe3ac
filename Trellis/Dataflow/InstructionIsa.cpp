// Start-up of the instruction set's tables: the opcode and class names.
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Isa/IsaTables.h"

namespace {
struct NameMaps {
  std::map<std::string, FxOpCode> nameToOpcode;
  std::map<FxOpCode, std::string> opcodeToName;
  bool filled = false;
};

NameMaps& TheNameMaps() {
  static NameMaps maps;
  return maps;
}

const NameMaps& FilledNameMaps() {
  NameMaps& maps = TheNameMaps();
  if (!maps.filled) {
    IsaTables::FillNameMaps(maps.nameToOpcode, maps.opcodeToName);
    maps.filled = true;
  }
  return maps;
}
}  // namespace

void Instruction::InitializeISA() {
  // The name maps follow the flavour of the latest start-up.
  TheNameMaps().filled = false;
  IsaTables::FillClasses(instructionClasses, instructionClassNames);
}

const std::map<std::string, FxOpCode>& Instruction::NameToOpcode() { return FilledNameMaps().nameToOpcode; }

const std::map<FxOpCode, std::string>& Instruction::OpcodeToName() { return FilledNameMaps().opcodeToName; }
