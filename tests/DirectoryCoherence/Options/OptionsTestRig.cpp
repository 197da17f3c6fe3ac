#include "OptionsTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "Core/Cache/CacheTransactionMonitor.h"
#include "Util/SimOutput.h"

namespace {

// Crash reports and refusals go to the standard error stream, where the
// death tests read them.
const bool errorsShown = (SimOutput::SetErr(stderr), true);

// The cache model's one transaction monitor is made by the first cache
// option set, as a child of that set's domain, and stays. The tests build
// and drop many domains; the monitor lives in one that is never dropped.
class MonitorHome : public testing::Environment {
 public:
  void SetUp() override {
    home = new Domain(OptionSet(), "monitorHome");
    InstantiateGlobalCacheTransactionMonitor(home);
  }
  Domain* home = nullptr;
};

testing::Environment* const monitorHome = testing::AddGlobalTestEnvironment(new MonitorHome);

}  // namespace
