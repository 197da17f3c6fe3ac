// The machine structure inside osprey: the builder's components and names,
// the statistics of a run, and the start-up checks of the geometry and of the
// PE bus count.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Cluster/UncachedOspreyCluster.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreyDomainMonitor.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedOspreyDomain.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Flavour.h"
#include "Util/OptionSet.h"

namespace {

// Drives the osprey simulator two ways: in process, by building an OspreySimulator's components
// and checking the grid's sizes and full names, and as a child process through RunOsprey, whose
// captured standard error LastStat searches for printed statistics. The run test needs exit status
// 0 and a set of statistic values, and the start-up test needs exit status 1 and a given message
// for each bad option. RunOsprey always passes the same coherence and placement options that the
// in-process test sets by hand, so both paths start from that configuration.
struct OspreyRun {
  int status;
  std::string err;
};

// osprey on the bundled example with extra options; standard error kept.
OspreyRun RunOsprey(const std::string& options) {
  // The order of the redirections matters: 2>&1 first points standard error at the pipe, then
  // >/dev/null discards standard output alone, so the pipe carries only standard error.
  const std::string cmd = std::string(OSPREY_PATH) + " -sim/coherenceMode none -sim/dynamicPlacement trivial " +
                          options + " -- " + EXAMPLE_FX + " " + EXAMPLE_ALPHA + " 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  OspreyRun r{-1, ""};
  // If popen fails, the result keeps status -1 and empty text, which every caller's status check
  // treats as a failure.
  if (p == nullptr) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.err.append(buf.data(), n);
  const int st = pclose(p);
  // A child ended by a signal gets -1, so a crash can never match the expected exit code 0 or 1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The last value printed for a statistic.
std::string LastStat(const std::string& err, const std::string& name) {
  // The leading newline makes a name match only at the start of a line, so "bounces" cannot match
  // the tail of "x/bounces"; a statistic on the very first line of output is therefore not found.
  const std::string key = "\n" + name + " = ";
  // rfind picks the last occurrence, so a statistic printed several times yields its final value.
  const std::size_t at = err.rfind(key);
  if (at == std::string::npos) return "<missing>";
  const std::size_t from = at + key.size();
  // If no newline follows the value, find returns npos and substr takes the rest of the text.
  return err.substr(from, err.find('\n', from) - from);
}

}  // namespace

TEST(OspreyStructure, TheBuilderMakesTheGridWithItsNames) {
  Flavour::Set(Flavour::OSPREY);
  OptionSet options;
  options.AddOption("-sim/coherenceMode", "none");
  options.AddOption("-sim/dynamicPlacement", "trivial");
  OspreySimulator* sim = new OspreySimulator(options, "sim");
  sim->Initialize();
  sim->BuildComponents();
  OspreySubstrate* s = sim->GetSubstrate();
  ASSERT_NE(s, nullptr);
  // With the default options the grid is 64 x 32 elements.
  EXPECT_EQ(s->totalColumns, 64u);
  EXPECT_EQ(s->totalRows, 32u);
  EXPECT_EQ(s->GetProcessingElement(Location(0, 0))->FullName(), "sim/cluster00-00/domain00-00/element00-00");
  // Names follow element, domain and cluster coordinates: element (13,5) lies in domain (13/4,
  // 5/2) = (3,2), which lies in cluster (3/2, 2/2) = (1,1); (63,31) gives domain (15,15) and
  // cluster (7,7) the same way.
  EXPECT_EQ(s->GetProcessingElement(Location(13, 5))->FullName(), "sim/cluster01-01/domain03-02/element13-05");
  EXPECT_EQ(s->GetProcessingElement(Location(63, 31))->FullName(), "sim/cluster07-07/domain15-15/element63-31");
  EXPECT_EQ(s->GetDomain(Location(15, 15))->FullName(), "sim/cluster07-07/domain15-15");
  EXPECT_EQ(s->GetDomain(Location(3, 2))->GetLocation(), Location(3, 2));
  EXPECT_EQ(s->GetCluster(Location(7, 0))->FullName(), "sim/cluster07-00");
  EXPECT_EQ(s->ospreyDomainMonitor->FullName(), "sim/DomainMonitor");
  ASSERT_NE(s->uncachedProcessingElement, nullptr);
  EXPECT_EQ(s->uncachedProcessingElement->FullName(),
            "sim/UncachedCluster/UncachedDomain/UncachedProcessingElement");
  // The location at MAX_COLUMN, MAX_ROW maps to the uncached element rather than to any grid
  // element.
  EXPECT_EQ(s->Get(Location(Location::MAX_COLUMN, Location::MAX_ROW)),
            static_cast<AbstractProcessingElement*>(s->uncachedProcessingElement));
  // Every domain holds its eight elements in column-major order.
  for (uint32_t d = 0; d < s->DomainGridColumns(); ++d)
    for (uint32_t e = 0; e < s->DomainGridRows(); ++e) {
      OspreyDomain* domain = s->GetDomain(Location(d, e));
      ASSERT_EQ(domain->GetProcessingElementCount(), 8u);
      // Index 5 in column-major order over a domain two elements tall is column 5/2 = 2, row 5%2 =
      // 1, so the element at (4d+2, 2e+1).
      EXPECT_EQ(domain->GetProcessingElement(5), s->GetProcessingElement(Location(4 * d + 2, 2 * e + 1)));
    }
  // Every grid element got the interconnect.
  EXPECT_NE(s->GetProcessingElement(Location(40, 17))->orb, nullptr);
}

TEST(OspreyStructure, ARunPrintsTheDomainAndMonitorStatisticsAndNothingBounces) {
  const OspreyRun r = RunOsprey("");
  // On failure, prints the last 2000 characters of standard error, or all of it when shorter.
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  for (const char* name : {"sim/domain/remoteMessages", "sim/domain/internalMessages",
                           "sim/domain/localArgumentMessages", "sim/domain/storeBufferMessages",
                           "sim/domain/l1DataCacheMessages", "sim/DomainMonitor/medianSendsPerCycle",
                           "sim/DomainMonitor/medianExecutionConflictsPerCycle"})
    EXPECT_EQ(LastStat(r.err, name), "0") << name;
  EXPECT_EQ(LastStat(r.err, "sim/DomainMonitor/averageSendsPerCycle"), "0");
  // Only the presence of the conflict statistics is checked, not their values.
  EXPECT_NE(LastStat(r.err, "sim/DomainMonitor/averageExecutionConflictsPerCycle"), "<missing>");
  EXPECT_NE(LastStat(r.err, "sim/DomainMonitor/executionConflictsPerCycle"), "<missing>");
  // Every instance is placed at set-up: no message reaches the uncached element.
  EXPECT_EQ(LastStat(r.err, "sim/UncachedCluster/UncachedDomain/UncachedProcessingElement/bounces"), "0");
  EXPECT_NE(r.err.find("Regression PASSED"), std::string::npos);
}

TEST(OspreyStructure, BadGeometryAndNoPEBusEndTheRunAtStartUp) {
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"-sim/rows 0", "Illegal machine geometry: -sim/cols 8, -sim/rows 0,"},
      {"-sim/domainColumns 0", "-sim/domainColumns 0, -sim/domainRows 2:"},
      {"-sim/cols 1250", "cols x clusterColumns x domainColumns = 10000"},
      {"-sim/domain/peBusCount 0", "Illegal value 0 for option -sim/domain/peBusCount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const OspreyRun r = RunOsprey(c.options);
    // Status 1 rather than -1 shows the process exited by itself instead of dying on a signal.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 400);
    // The output must not report an abort or a floating-point exception, so each bad value is
    // caught by the check before it reaches arithmetic or an assertion.
    EXPECT_EQ(r.err.find("SIGABRT"), std::string::npos);
    EXPECT_EQ(r.err.find("Floating point"), std::string::npos);
  }
}
