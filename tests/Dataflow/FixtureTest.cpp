// A program written in the Fluxion text form, assembled at build time,
// loads into an instruction list whose functions print as they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DataflowTestSupport.h"
#include "Trellis/Dataflow/FunctionInfo.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "tests/Support/Fixtures.h"
#include "tests/Support/ProgramRelease.h"

using namespace dftest;

namespace {

TEST(Fixture, AssembledProgramLoadsWithItsFunctionsSourcesAndSinks) {
  const std::string path = testsupport::FixturePath("df_functions.fx");
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  _ENCODED_PROGRAM program;
  // The program file is read and closed before any assertion on its contents.
  readEncodedProgramType(f, &program, path.c_str());
  fclose(f);
  testsupport::ProgramRelease release(&program);

  // The test classes are registered before Load, so the list is built from them.
  RegisterTestClasses();
  TestSimulator sim;
  sim.Load(&program);
  InstructionList* l = sim.List(0);
  // The fixture holds three functions and sixteen static instructions.
  ASSERT_EQ(l->functions.size(), 3u);
  ASSERT_EQ(l->instructions.size(), 16u);

  std::string all;
  for (FunctionInfo* fn : l->functions) all += fn->ToString();
  // Functions print in list order as name@(address) followed by their flags. The stub also prints
  // its id, 3.
  EXPECT_EQ(all,
            "compute@(0x120001230)  isMain\n"
            "entry@(0x120004000) nativeEntry isMain\n"
            "printf@(0x120009000) stub 3\n");

  FunctionInfo* compute = l->functions[0];
  ASSERT_EQ(compute->sources.size(), 2u);
  // compute's two sources are the instructions for registers 16 and 17, in that order.
  EXPECT_EQ(compute->sources[0]->regNum, 16);
  EXPECT_EQ(compute->sources[1]->regNum, 17);
  ASSERT_EQ(compute->sinks.size(), 1u);
  EXPECT_EQ(compute->sinks[0]->id, 3);
  // The sink, instruction 3, can also be found by its PC.
  EXPECT_EQ(l->instructionsByPC.at(0x120001250), compute->sinks[0]);
  // The second function is the list's native entry and has one source and one sink.
  EXPECT_EQ(l->nativeEntry, l->functions[1]);
  EXPECT_EQ(l->functions[1]->sources.size(), 1u);
  EXPECT_EQ(l->functions[1]->sinks.size(), 1u);

  // Stub 3 has one receive, eight sends and no sources, and its single sink is instruction 15.
  FunctionCallStub* stub = l->functionCallStubsByID.at(3);
  EXPECT_EQ(stub->receives.size(), 1u);
  EXPECT_EQ(stub->sends.size(), 8u);
  EXPECT_TRUE(stub->sources.empty());
  ASSERT_EQ(stub->sinks.size(), 1u);
  EXPECT_EQ(stub->sinks[0]->id, 15);

  // The Add's producers resolve to the two sources.
  Instruction* add = l->instructions[2];
  EXPECT_EQ(add->inputs[0].producers[0].inst, compute->sources[0]);
  EXPECT_EQ(add->inputs[1].producers[0].inst, compute->sources[1]);
  InstructionFactory::Clear();
}

}  // namespace
