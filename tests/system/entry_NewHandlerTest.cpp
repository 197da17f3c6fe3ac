/*
 * Checks that fxNewHandler turns a failed allocation into exit status 1 with the out-of-memory
 * verdict line.
 */
#include <gtest/gtest.h>

#include <new>

#include "Simulators/SimulatorMain.h"
#include "Util/Regression.h"

namespace {

TEST(EntryNewHandler, OutOfMemoryFailsTheVerdictAndExits) {
  // The size is read through volatile, so the 2^60-byte request is made at run time.
  EXPECT_EXIT(
      {
        Regression::Initialize();
        std::set_new_handler(fxNewHandler);
        volatile size_t huge = size_t(1) << 60;
        char* p = new char[huge];
        p[0] = 1;
      },
      testing::ExitedWithCode(1), "^Regression FAILED: OUT OF MEMORY\n\n$");
}

}  // namespace
