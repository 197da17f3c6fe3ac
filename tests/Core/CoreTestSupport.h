#pragma once
// Toy components and helpers shared by the kernel's tests.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Util/OptionSet.h"
#include "tests/Support/Capture.h"
#include "tests/Support/Options.h"

namespace coretest {

// Records the phases run, one entry per call: "S:name", "R:name", "E:name".
struct PhaseLog {
  std::vector<std::string> events;
  std::string Joined() const {
    std::string s;
    for (const std::string& e : events) s += (s.empty() ? "" : " ") + e;
    return s;
  }
};

class Toy : public ClockedComponent {
 public:
  Toy(Component* parent, const std::string& name, PhaseLog* aLog = nullptr)
      : ClockedComponent(parent, name), log(aLog) {
    ReplacesNotifyScheduled();
  }

  bool DoStartCycle() override {
    if (log) log->events.push_back("S:" + Name());
    if (onStart) onStart();
    return true;
  }
  bool DoReceive(MessageVector* pending) override {
    if (log) log->events.push_back("R:" + Name());
    received.push_back(*pending);
    if (onReceive) onReceive(pending);
    return true;
  }
  bool DoEndCycle() override {
    if (log) log->events.push_back("E:" + Name());
    if (onEnd) onEnd();
    return true;
  }
  void NotifyScheduled(unsigned delay) override { notified.push_back(delay); }

  PhaseLog* log;
  std::function<void()> onStart;
  std::function<void(MessageVector*)> onReceive;
  std::function<void()> onEnd;
  std::vector<MessageVector> received;
  std::vector<unsigned> notified;
};

// A plain component that keeps what it is sent.
class Sink : public Component {
 public:
  Sink(Component* parent, const std::string& name) : Component(parent, name) {}
  void ReceiveMessage(MessageConstRef m) override { got.push_back(m); }
  std::vector<MessageConstRef> got;
};

inline OptionSet Options(const std::vector<std::pair<std::string, std::string>>& kv = {}) {
  return testsupport::MakeOptions(kv);
}

// A file name in the temporary directory, removed when the object goes.
class TempPath {
 public:
  TempPath() {
    char name[] = "/tmp/trellis_core_testXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~TempPath() { unlink(path.c_str()); }
  std::string Contents() const { return testsupport::ReadFile(path); }
  std::string path;
};

// Runs f with a C stream over a memory buffer and returns what it wrote.
inline std::string CaptureFile(const std::function<void(FILE*)>& f) { return testsupport::PrintedTo(f); }

}  // namespace coretest
