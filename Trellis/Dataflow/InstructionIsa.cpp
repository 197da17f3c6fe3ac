// Start-up of the instruction set: the opcode and class tables, then the
// opcode classes of every family with the factory.
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Isa/InstructionFactory.h"
#include "Trellis/Isa/IsaTables.h"

void Instruction::InitializeISA() {
  IsaTables::Fill(nameToOpcode, opcodeToName, instructionClasses, instructionClassNames);
  InstructionFactory::RegisterAll();
}
