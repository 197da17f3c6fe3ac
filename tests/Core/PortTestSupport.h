#pragma once
// Small rigs for the port, switch and output-port tests: a domain run cycle by
// cycle and components that send buffered messages or answer them.
#include <functional>
#include <string>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Core/InputPort.h"
#include "Core/MessageBuffer.h"
#include "CoreTestSupport.h"

namespace porttest {

// Runs the domain's cycles up to and including `last`.
inline void RunThrough(Domain& sim, Cycle last) {
  while (sim.CurrentCycle <= last) sim.DoCycle();
}

// A clocked component that owns input ports; its receive phase runs the
// test's handler and records, per cycle, which inner messages it saw.
class Owner : public ClockedComponent {
 public:
  Owner(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector* pending) override {
    receiveCycles.push_back(GetDomain()->CurrentCycle);
    for (const MessageConstRef& m : *pending) direct.push_back(m);
    if (onReceive) onReceive();
    return true;
  }
  bool DoEndCycle() override {
    if (onEnd) onEnd();
    return true;
  }
  // The handler of unclocked ports.
  void Handle(InputPort* port, const MessageConstRef& m) {
    handled.push_back(m);
    handledBy.push_back(port);
    if (onHandle) onHandle(m);
  }

  std::function<void()> onReceive;
  std::function<void()> onEnd;
  std::function<void(const MessageConstRef&)> onHandle;
  std::vector<Cycle> receiveCycles;
  std::vector<MessageConstRef> direct;
  std::vector<MessageConstRef> handled;
  std::vector<InputPort*> handledBy;
};

// A clocked component that sends buffered messages from buffers of its own
// when the test asks it to, in its start phase of a chosen cycle.
class Sender : public ClockedComponent {
 public:
  Sender(Component* parent, const std::string& name, std::size_t nBuffers = 4)
      : ClockedComponent(parent, name), buffers(nBuffers) {}
  bool DoStartCycle() override {
    const Cycle now = GetDomain()->CurrentCycle;
    for (auto& a : actions)
      if (a.first == now) a.second();
    if (onStart) onStart();
    return true;
  }
  // Runs f in the start phase of cycle c (later than the current one).
  void At(Cycle c, std::function<void()> f) {
    actions.emplace_back(c, std::move(f));
    Schedule(static_cast<unsigned>(c - GetDomain()->CurrentCycle));
  }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
  // Sends m from buffer i to dst now.
  void Send(std::size_t i, Component* dst, const MessageConstRef& m) { SendBufferedMessage(dst, &buffers[i], m); }

  std::function<void()> onStart;
  std::vector<MessageBuffer> buffers;
  std::vector<std::pair<Cycle, std::function<void()>>> actions;
};

inline MessageConstRef Inner(const MessageConstRef& m) {
  return m->isBuffered() ? static_cast<const BufferedMessage*>(m.get())->Message() : m;
}

}  // namespace porttest
