#pragma once
// Building and firing the control, steering and debug opcode classes in the
// tests: an instruction of an opcode with chosen record fields (its port
// lists counted from the instruction-set tables), tokens with chosen tags,
// one firing, and captures of the out and err channels and standard output.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"

namespace ControlTest {

// The instruction the factory builds for op; edit sets record fields first.
std::unique_ptr<Instruction> Build(uint32_t op, const std::function<void(_ENCODED_INSTRUCTION&)>& edit = {});

TrellisValue::ConstRef Token(uint64_t value, Wave wave = 3, ThreadID thread = 2, Asid asid = 1);

// Fires set `set` with the tokens given by port; returns the four output slots.
Instruction::OutputSet Fire(Instruction& inst, const std::vector<std::pair<unsigned, TrellisValue::ConstRef>>& in,
                            unsigned set = 0);

// The data token in a slot, or null when the slot is empty or holds another kind.
const TrellisDataValue* DataIn(const Instruction::OutputSet& out, unsigned slot);
int FilledSlots(const Instruction::OutputSet& out);
bool SameTag(const ValueTag& a, const ValueTag& b);

// Runs body while the out channel (Print) writes to a temporary file and
// returns what it wrote.
std::string CaptureOutChannel(const std::function<void()>& body);
// The same for the err channel (warnings).
std::string CaptureErrChannel(const std::function<void()>& body);
// Runs body with the out channel silenced (no stream).
void WithOutChannelSilenced(const std::function<void()>& body);
// Runs body and returns what it wrote on the process's standard output.
std::string CaptureStdout(const std::function<void()>& body);

}  // namespace ControlTest
