/*
 * Builds single opcode instructions from a hand-filled encoded record, makes tagged data tokens,
 * fires one invocation set and reads back what it produced. Build registers the opcode classes,
 * sizes the record's input and output lists from IsaTables for the current Flavour, lets the
 * caller edit the record and passes it to Instruction::Create, so the flavour must be set before
 * Build is called. Fire and the slot inspectors work on kPortSlots-sized input and output sets.
 * The capture helpers run a body and return what the out channel, the err channel or the process's
 * standard output received meanwhile.
 */
#include "tests/Ops/ControlTestSupport.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Isa/IsaTables.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/File.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"
#include "tests/Support/Capture.h"

namespace ControlTest {

// The record starts zeroed, so every field that neither this function nor edit sets is zero when
// the factory reads it. The returned unique_ptr owns the created instruction, and callers assert
// that it is non-null.
std::unique_ptr<Instruction> Build(uint32_t op, const std::function<void(_ENCODED_INSTRUCTION&)>& edit) {
  RegisterAllOpcodeClasses();
  // The record's port lists point at these four-entry arrays. They are shared by every call and
  // live for the whole run, because the record itself is a local.
  static _EncodedProducerList producers[4] = {};
  static _EncodedConsumerList consumers[4] = {};
  _ENCODED_INSTRUCTION record{};
  record.opcode = op;
  // The third argument picks the port kind as in the memory tests' Decl: 0 gives explicit inputs
  // and 2 gives explicit outputs, both for the flavour that is current now.
  record.inputs.length = IsaTables::Ports(op, Flavour::IsGlider(), 0);
  record.inputs.items = producers;
  record.outputs.length = IsaTables::Ports(op, Flavour::IsGlider(), 2);
  record.outputs.items = consumers;
  // edit runs after the defaults, so it can override pc, immediate, lineno, regNum or even the
  // list lengths.
  if (edit) edit(record);
  return std::unique_ptr<Instruction>(Instruction::Create(&record));
}

TrellisValue::ConstRef Token(uint64_t value, Wave wave, ThreadID thread, Asid asid) {
  // The ValueTag is built as (wave, thread, asid), in the same order as this function's
  // parameters.
  return TrellisValue::ConstRef(new TrellisDataValue(value, ValueTag(wave, thread, asid)));
}

Instruction::OutputSet Fire(Instruction& inst, const std::vector<std::pair<unsigned, TrellisValue::ConstRef>>& in,
                            unsigned set) {
  // Ports missing from `in` stay empty. When a port is listed twice, the later entry overwrites
  // the earlier one.
  Instruction::InputSet inputs(kPortSlots);
  for (const auto& p : in) inputs[p.first] = p.second;
  // A fresh output set on every call means FilledSlots counts only what this firing wrote.
  Instruction::OutputSet out(kPortSlots);
  inst.Fire(inputs, set, out);
  return out;
}

const TrellisDataValue* DataIn(const Instruction::OutputSet& out, unsigned slot) {
  if (!out[slot].isValid()) return nullptr;
  // The dynamic_cast gives null when the slot holds a non-data value, such as a memory request, so
  // callers can assert on the pointer alone.
  return dynamic_cast<const TrellisDataValue*>(out[slot].get());
}

int FilledSlots(const Instruction::OutputSet& out) {
  int n = 0;
  for (const auto& v : out)
    if (v.isValid()) ++n;
  return n;
}

bool SameTag(const ValueTag& a, const ValueTag& b) { return a.SameAs(b); }

std::string CaptureOutChannel(const std::function<void()>& body) {
  return testsupport::CaptureChannels(testsupport::kOutChannel, body);
}

std::string CaptureErrChannel(const std::function<void()>& body) {
  return testsupport::CaptureChannels(testsupport::kErrChannel, body);
}

void WithOutChannelSilenced(const std::function<void()>& body) {
  // The current out channel is saved by value and put back after body runs, so later tests print
  // as before.
  const File saved = SimOutput::out;
  SimOutput::SetPrint(File(false));
  body();
  SimOutput::SetPrint(saved);
}

std::string CaptureStdout(const std::function<void()>& body) {
  // Flushing before the capture keeps earlier buffered output out of the result. Flushing again
  // before reading pulls in anything body left in the stdio buffer.
  fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace ControlTest
