#pragma once
// Frees a decoded program that a test read (readEncodedProgramType) when the
// test's scope ends, however the test leaves it.
#include "Trellis/Isa/EncodedProgramRelease.h"

namespace testsupport {

class ProgramRelease {
 public:
  explicit ProgramRelease(EncodedProgram* program) : program(program) {}
  ~ProgramRelease() { freeEncodedProgram(program); }
  ProgramRelease(const ProgramRelease&) = delete;
  ProgramRelease& operator=(const ProgramRelease&) = delete;

 private:
  EncodedProgram* program;
};

}  // namespace testsupport
