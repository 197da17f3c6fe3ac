// Start-up of the instruction set's tables: the opcode and class names.
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Isa/IsaTables.h"

void Instruction::InitializeISA() {
  IsaTables::Fill(nameToOpcode, opcodeToName, instructionClasses, instructionClassNames);
}
