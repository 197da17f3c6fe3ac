// The definitions of FunctionInfo.h. The functions of a program.
#include "Trellis/Dataflow/FunctionInfo.h"

#include <cinttypes>
#include <cstdio>

// Starts every function with stub id 0, first instruction 0 and both flags false;
// FunctionCallStub's constructor overwrites stubID afterwards.
FunctionInfo::FunctionInfo(const std::string& n, PC p)
    : name(n), stubID(0), firstInstruction(0), isNativeEntry(false), isMain(false), pc(p) {}

FunctionInfo::~FunctionInfo() {}

const char* FunctionInfo::ToString(std::string& s) const {
  char buf[64];
  // The hex address follows the name with a trailing blank, and each flag adds its word or
  // nothing. For "main" at 0x1200 with only isMain set, the text is "main@(0x1200)  isMain\n",
  // with two blanks because the native-entry word is empty.
  snprintf(buf, sizeof buf, "@(0x%" PRIx64 ") ", pc);
  s = name;
  s += buf;
  s += isNativeEntry ? "nativeEntry" : "";
  s += " ";
  s += isMain ? "isMain" : "";
  s += "\n";
  // The pointer points into s, so it is valid only until the caller changes or destroys s.
  return s.c_str();
}

FunctionCallStub::FunctionCallStub(int32_t id, const std::string& n, PC p) : FunctionInfo(n, p), localPC(0) {
  // The id is stored unsigned, and ToString casts it back to int, so the printed value matches the
  // id passed here.
  stubID = static_cast<uint32_t>(id);
}

FunctionCallStub::~FunctionCallStub() {}

const char* FunctionCallStub::ToString(std::string& s) const {
  char buf[96];
  snprintf(buf, sizeof buf, "@(0x%" PRIx64 ") stub %d\n", pc, static_cast<int>(stubID));
  s = name;
  s += buf;
  return s.c_str();
}

FunctionCallStub::CallState::CallState(FunctionCallStub* o, const ValueTag& t) : owner(o), isLocal(false), tag(t) {}

FunctionCallStub::CallState::~CallState() {}

namespace {
// Values are appended in ascending register-code order, which is the map's order. A null reference
// prints as "null", and t is reused as scratch for each value's text.
void AppendValues(std::string& s, const std::map<int32_t, TrellisDataValue::ConstRef>& values) {
  std::string t;
  for (const auto& entry : values) {
    if (entry.second.isNull()) {
      s += "null ";
    } else {
      s += entry.second->ToString(t);
      s += " ";
    }
  }
}
}  // namespace

const char* FunctionCallStub::CallState::ToString(std::string& s) const {
  char buf[64];
  // The stub id is padded to four columns, and the outputs line below is indented so its bracket
  // lines up under the inputs bracket.
  snprintf(buf, sizeof buf, "Call to stub %4d inputValues[ ", static_cast<int>(owner->stubID));
  s.assign(buf);
  AppendValues(s, inputValues);
  s += "]\n";
  s += "           outputValues[ ";
  AppendValues(s, outputValues);
  s += "]\n";
  return s.c_str();
}
