#pragma once
// The execution-engine interface. The Alpha processor is the only engine.
#include <cstdint>

class Instruction;

class Engine {
 public:
  virtual bool NextInstruction(Instruction** next);
  virtual bool EnterSpeculativeMode(uint64_t AtThisProgramCounter);
  virtual bool ReturnToNonSpeculativeMode();
  virtual ~Engine() = default;
};
