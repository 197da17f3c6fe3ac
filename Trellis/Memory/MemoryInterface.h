#pragma once
// The memory front end of one application. Every memory request that the
// application's instructions emit reaches it as a message. It keeps one
// ordering state per thread, hands each ordered request to its thread's
// state, lets thread creations and the unordered kinds through at once, and
// collects everything released on one ready list, in release order, from
// which the derived interface feeds its store buffer. It also creates,
// finishes and destroys thread states, and tells the processing elements
// whether a wave of a thread is open.
//
// The derived interfaces (functional and detailed) choose the store buffer
// of each request and deliver the ready requests: their Handle calls this
// Handle, then takes requests with ConsumeReadyOperation until it returns a
// null reference.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Memory/MemorySimulator.h"
#include "Trellis/Memory/ThreadMemoryInterface.h"
#include "Util/SimOutput.h"

class AbstractStoreBuffer;

class MemoryInterface : public TrellisNetworkedComponent {
 public:
  typedef TrellisMemoryRequest::ConstRef RequestRef;

  // simulator supplies the ordering options and the histograms.
  MemoryInterface(Component* parent, MemorySimulator* simulator, const std::string& name);
  ~MemoryInterface() override;

  void Reset();
  ThreadID CreateThread(ThreadID thread, Wave startingWave);
  void FinishThread(ThreadID thread);
  void DestroyThread(RefCount::Reference<ThreadMemoryInterface> state);
  virtual bool ThreadIsReallyDead(RefCount::Reference<ThreadMemoryInterface> state);

  using TrellisNetworkedComponent::Handle;
  // Takes one memory-request message; delivers nothing.
  virtual void Handle(RefCount::Reference<const TrellisMessage> message);
  // What Handle does, for a message that the caller holds.
  void TakeRequest(const TrellisMessage& message);
  // The oldest ready request, removed from the list; null when there is none.
  RequestRef ConsumeReadyOperation();
  bool MessagesRemain() const;
  // Whether the tag's wave is below its thread's last finished wave plus
  // maxOpenWaves (true for a thread without a state). Asked for every firing:
  // the state of the thread last judged is kept, so the usual question reads
  // it without a look-up.
  bool IsOpenWave(const ValueTag& tag) const {
    if (tag.thread == judgedThread && judgedState != nullptr && !SIM_IF_TRACE(MemoryInterface))
      return static_cast<uint64_t>(tag.wave) < OpenWaveLimit(judgedState->lastFinishedWave, simulator->MaxOpenWaves());
    return JudgeWave(tag);
  }
  // A wave number is 32 bits wide, so a bound of 2^32 already opens every
  // wave after any last finished wave: a larger maxOpenWaves counts as 2^32,
  // and lastFinishedWave + maxOpenWaves never wraps (an option file's -1
  // opens every wave instead of none).
  static constexpr uint64_t kNoWaveBound = uint64_t(1) << 32;
  // The first wave that is not open, with lastFinishedWave sign-extended.
  static uint64_t OpenWaveLimit(int64_t lastFinishedWave, uint64_t maxOpenWaves) {
    return static_cast<uint64_t>(lastFinishedWave) + (maxOpenWaves < kNoWaveBound ? maxOpenWaves : kNoWaveBound);
  }
  bool RequestCanFire(RequestRef request) const;
  // A thread state reports a finished wave; the base does nothing.
  virtual void FinishWave(ThreadID thread, Wave wave);

  const char* ToString(std::string& s) const override;
  using TrellisNetworkedComponent::ToString;

  MemorySimulator* Simulator() const { return simulator; }

  std::map<ThreadID, int32_t> allowedWave;
  // Changed only by Reset, CreateThread and DestroyThread (they forget the
  // state kept by IsOpenWave).
  std::map<ThreadID, RefCount::Reference<ThreadMemoryInterface>> threadInterfaces;
  ThreadMemoryInterface::RequestList readyRequests;
  AbstractStoreBuffer* storeBuffer;

 private:
  // IsOpenWave with the look-up (and the trace); keeps the state it finds.
  bool JudgeWave(const ValueTag& tag) const;
  void ForgetJudgedState() const { judgedState = nullptr; }

  MemorySimulator* simulator;
  // The thread that IsOpenWave last found a state for, and that state.
  mutable ThreadID judgedThread = 0;
  mutable const ThreadMemoryInterface* judgedState = nullptr;
};
