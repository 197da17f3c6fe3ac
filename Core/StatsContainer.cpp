// The definitions of StatsContainer.h. Named statistics bound to members of
// their owner, and the tree of containers that the STATISTICS block walks.
#include "Core/StatsContainer.h"

#include "Util/Assert.h"

StatsOutputHandler* StatsContainer::output = nullptr;

StatsContainer::~StatsContainer() {
  for (AbstractStat* s : stats) delete s;
}

void StatsContainer::AddPrefix(const std::string& prefix) {
  for (AbstractStat* s : stats) s->SetPrefix(prefix);
}

void StatsContainer::AddPrefix(const std::string& base, char separator) {
  for (AbstractStat* s : stats) s->SetPrefix(base, separator);
}

void StatsContainer::DoStatsOutput() {
  TRELLIS_ASSERT(output);
  output->Output(this);
}
