// The definitions of MemoryInterface.h. The memory front end of one
// application.
#include "Trellis/Memory/MemoryInterface.h"

#include <cstdio>

#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Memory/AbstractStoreBuffer.h"
#include "Trellis/Memory/MemorySimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
const unsigned kMemoryComponentClass = 9;  // shared with the store buffers
const unsigned kMemoryInterfaceClass = 8;
}  // namespace

// The initializer sets storeBuffer to null before the body runs, because Reset reads it and calls
// InterfaceReset only on a set buffer. The simulator pointer is checked before Reset, since the
// thread states and the wave limits need it.
MemoryInterface::MemoryInterface(Component* parent, MemorySimulator* sim, const std::string& name)
    : TrellisNetworkedComponent(parent, name), storeBuffer(nullptr), simulator(sim) {
  TRELLIS_ASSERT(simulator != nullptr);
  Reset();
  JoinClass(kMemoryComponentClass);
  JoinClass(kMemoryInterfaceClass);
  // Thread 0 gets the same allowed wave that CreateThread gives every later thread; Reset builds
  // the state of thread 0 but never sets allowedWave.
  allowedWave[0] = static_cast<int32_t>(simulator->MaxOpenWaves());
}

MemoryInterface::~MemoryInterface() {}

namespace {
// A request whose thread no thread-create made has nowhere to wait: the run
// ends, naming the request, its thread and the instruction that made it.
[[noreturn]] void CrashOnUncreatedThread(const TrellisMemoryRequest& request) {
  std::string text;
  request.ToString(text);
  std::string from = "an unknown instruction";
  // The instruction is named only when the request carries an instruction state that points at an
  // instruction; otherwise the text keeps "an unknown instruction".
  if (request.state != nullptr && request.state->inst != nullptr) {
    std::string where;
    from = "instruction " + std::to_string(static_cast<long>(request.state->inst->id)) + " (" +
           request.state->inst->ToString(where) + ")";
  }
  SIM_CRASH("Memory request on thread %ld, which no thread-create made: %s, from %s\n",
            static_cast<long>(request.tag.thread), text.c_str(), from.c_str());
}
}  // namespace

void MemoryInterface::Reset() {
  // The store buffer hears of the reset first, while the thread states still hold their requests.
  if (storeBuffer != nullptr) storeBuffer->InterfaceReset(this);
  // Each state is emptied before the map drops it, so a state that other references still hold
  // keeps no queued requests.
  for (auto& entry : threadInterfaces)
    if (entry.second.isValid()) entry.second->Reset();
  readyRequests.clear();
  // IsOpenWave's kept pointer refers to a state that the map is about to release; forgetting it
  // here keeps a later IsOpenWave from reading a freed state.
  ForgetJudgedState();
  threadInterfaces.clear();
  // After every Reset, only thread 0 exists, starting at wave 0.
  RefCount::Reference<ThreadMemoryInterface> first(new ThreadMemoryInterface(0, 0));
  first->owner = this;
  threadInterfaces[0] = first;
}

ThreadID MemoryInterface::CreateThread(ThreadID thread, Wave startingWave) {
  RefCount::Reference<ThreadMemoryInterface> state(new ThreadMemoryInterface(thread, startingWave));
  ForgetJudgedState();
  // Assigning through operator[] replaces any state already held for the same thread number, which
  // is why the kept judged state was forgotten just before.
  threadInterfaces[thread] = state;
  SimOutput::Print("Creating thread %ld\n", long(thread));
  allowedWave[thread] = static_cast<int32_t>(simulator->MaxOpenWaves());
  state->owner = this;
  return thread;
}

void MemoryInterface::FinishThread(ThreadID t) {
  auto entry = threadInterfaces.find(t);
  RefCount::Reference<ThreadMemoryInterface> thread;
  if (entry != threadInterfaces.end()) thread = entry->second;
  TRELLIS_ASSERT(thread.isValid());
  // Only marks the thread; the state stays in the map until TakeRequest finds it dead with no
  // messages left.
  thread->isDead = true;
}

void MemoryInterface::DestroyThread(RefCount::Reference<ThreadMemoryInterface> state) {
  state->Reset();
  ForgetJudgedState();
  // Erased by the thread number that the state holds, after Reset has emptied it.
  threadInterfaces.erase(state->thread);
}

bool MemoryInterface::ThreadIsReallyDead(RefCount::Reference<ThreadMemoryInterface> state) {
  return !state->MessagesRemain() && state->isDead;
}

void MemoryInterface::Handle(RefCount::Reference<const TrellisMessage> message) { TakeRequest(*message); }

void MemoryInterface::TakeRequest(const TrellisMessage& message) {
  TRELLIS_ASSERT(message.value->IsA(Trellis::MemoryRequest));
  const TrellisMemoryRequest& request = static_cast<const TrellisMemoryRequest&>(*message.value);
  const unsigned kind = request.Class();

  // These three kinds bypass the thread states entirely, so they join the ready list at once and
  // can pass ordered requests that a thread still holds.
  if (kind == Trellis::ThreadCreateRequest || kind == Trellis::UnorderedLoadRequest ||
      kind == Trellis::UnorderedStoreFullRequest) {
    if (SIM_IF_TRACE(MemoryInterface)) {
      std::string text;
      SimOutput::_Debug(true, __FILE__, __LINE__, "Got %s", request.ToString(text));
    }
    readyRequests.push_back(RequestRef(&request));
    return;
  }

  // The static null reference lets the lookup bind a reference whether or not the entry exists; a
  // missing entry and a null entry both end the run.
  static const RefCount::Reference<ThreadMemoryInterface> kNoThread;
  auto entry = threadInterfaces.find(request.tag.thread);
  const RefCount::Reference<ThreadMemoryInterface>& thread = entry != threadInterfaces.end() ? entry->second : kNoThread;
  if (!thread.isValid()) CrashOnUncreatedThread(request);
  ThreadMemoryInterface* state = thread.get();
  state->Handle(message);
  // Splice moves the thread's released requests to the end in their order and leaves the thread's
  // list empty, without copying nodes.
  if (!state->readyRequests.empty()) readyRequests.splice(readyRequests.end(), state->readyRequests);
  // Only a finished thread can be really dead.
  if (state->isDead) {
    // The counted reference keeps the state alive while DestroyThread erases the map's reference
    // to it.
    RefCount::Reference<ThreadMemoryInterface> held(state);
    if (ThreadIsReallyDead(held)) DestroyThread(held);
  }
}

MemoryInterface::RequestRef MemoryInterface::ConsumeReadyOperation() {
  if (readyRequests.empty()) return RequestRef();
  RequestRef r = std::move(readyRequests.front());
  readyRequests.pop_front();
  return r;
}

bool MemoryInterface::MessagesRemain() const {
  for (const auto& entry : threadInterfaces)
    if (entry.second.isValid() && entry.second->MessagesRemain()) return true;
  // Requests on the ready list count as remaining even when every thread state is quiet.
  return !readyRequests.empty();
}

bool MemoryInterface::JudgeWave(const ValueTag& tag) const {
  auto entry = threadInterfaces.find(tag.thread);
  if (entry == threadInterfaces.end() || entry->second.isNull()) {
    SIM_TRACE_STREAM(MemoryInterface, "Defering? " << tag.wave << " " << "no thread\n");
    return true;
  }
  // The looked-up state is kept even with tracing on; IsOpenWave only skips it then.
  judgedThread = tag.thread;
  judgedState = entry->second.get();
  const int64_t wave = tag.wave;
  const int64_t last = entry->second->lastFinishedWave;
  const uint64_t maxOpen = simulator->MaxOpenWaves();
  const uint64_t limit = OpenWaveLimit(last, maxOpen);
  // For example, lastFinishedWave 10 and maxOpenWaves 4 give a limit of 14: waves 0 to 13 are open
  // and wave 14 is not. With lastFinishedWave -1 and maxOpenWaves 2, the unsigned sum wraps to 1,
  // so only wave 0 is open.
  const bool open = static_cast<uint64_t>(wave) < limit;
  SIM_TRACE_STREAM(MemoryInterface, "Defering? " << tag.wave << " " << (open ? "yes currenthread: " : "no currenthread: ")
                                                 << last << " " << maxOpen << "\n");
  return open;
}

bool MemoryInterface::RequestCanFire(RequestRef request) const {
  const unsigned kind = request->Class();
  // A thread creation never passes this check; unordered loads and stores always pass it.
  if (kind == Trellis::ThreadCreateRequest) return false;
  if (kind == Trellis::UnorderedLoadRequest || kind == Trellis::UnorderedStoreFullRequest) return true;
  auto entry = threadInterfaces.find(request->tag.thread);
  RefCount::Reference<ThreadMemoryInterface> thread;
  if (entry != threadInterfaces.end()) thread = entry->second;
  if (!thread.isValid()) CrashOnUncreatedThread(*request);
  return thread->RequestCanFire(request);
}

void MemoryInterface::FinishWave(ThreadID, Wave) {}

const char* MemoryInterface::ToString(std::string& s) const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "MemoryInterface %lu threads\n", static_cast<unsigned long>(threadInterfaces.size()));
  s.assign(buf);
  std::string t;
  for (const auto& entry : threadInterfaces) {
    s += "===================================\n";
    if (entry.second.isValid()) s += entry.second->ToString(t);
    s += "\n";
  }
  return s.c_str();
}
