#pragma once
// The functional core shared by the store buffers of both machines: it
// performs a released request at once on the application's memory image and
// turns its result into the answer messages, which leave on output 0 of the
// requesting instance as if that instance had produced them. It holds no
// state of its own between calls. When a request is performed and how its
// messages travel is the derived store buffer's business.
#include <string>
#include <vector>

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Memory/AbstractStoreBuffer.h"
#include "Trellis/Memory/MemoryRequests.h"

class SimpleStoreBuffer : public AbstractStoreBuffer {
 public:
  typedef std::vector<TrellisMessageConstRef> MessageList;

  SimpleStoreBuffer(Component* parent, const std::string& name);
  ~SimpleStoreBuffer() override;

  void SetSimulator(SimpleSimulator* s) { simulator = s; }

  // Performs the request on the application and appends to responseMessages
  // the messages that carry its answer (none for an ordered full store, a
  // no-op, a wave advance or a thread end).
  virtual void GenerateResponseMessages(RefCount::Reference<const TrellisMemoryRequest> request,
                                        SimpleSimulator::Application* application, MessageList& responseMessages);

  // The memory effect of one request kind; the answered kinds return the
  // result token (it carries the request's tag).
  TrellisValue::Ref Perform(RefCount::Reference<const LoadRequest> r, SimpleSimulator::Application* a);
  TrellisValue::Ref Perform(RefCount::Reference<const StoreFullRequest> r, SimpleSimulator::Application* a);
  void Perform(RefCount::Reference<const StoreAddressRequest> r, SimpleSimulator::Application* a);
  void Perform(RefCount::Reference<const StoreDataRequest> r, SimpleSimulator::Application* a);
  void Perform(RefCount::Reference<const NoopRequest> r, SimpleSimulator::Application* a);
  void Perform(RefCount::Reference<const WaveAdvanceRequest> r, SimpleSimulator::Application* a);
  TrellisValue::Ref Perform(RefCount::Reference<const NoopPingRequest> r, SimpleSimulator::Application* a);
  TrellisValue::Ref Perform(RefCount::Reference<const TestAndSetRequest> r, SimpleSimulator::Application* a);
  TrellisValue::Ref Perform(RefCount::Reference<const SwapRequest> r, SimpleSimulator::Application* a);
  TrellisValue::Ref Perform(RefCount::Reference<const CompareAndSwapRequest> r, SimpleSimulator::Application* a);
  TrellisValue::Ref Perform(RefCount::Reference<const ThreadCreateRequest> r, SimpleSimulator::Application* a);
  void Perform(RefCount::Reference<const ThreadDestroyRequest> r, SimpleSimulator::Application* a);

  // Turns a result token into the answer messages of request (the list is
  // emptied first).
  void BuildResponses(const TrellisValue::ConstRef& response, const RefCount::Reference<const TrellisMemoryRequest>& request,
                      MessageList& responseMessages);

  SimpleSimulator* simulator;

 private:
  // One request of kind R: performed, traced as "<what> firing ..." and, for
  // the kinds that answer, with its answer, whose messages it builds.
  template <class R>
  void Answer(const char* what, const RefCount::Reference<const TrellisMemoryRequest>& request,
              SimpleSimulator::Application* application, MessageList& responseMessages);
  template <class R>
  void PerformOnly(const char* what, const RefCount::Reference<const TrellisMemoryRequest>& request,
                   SimpleSimulator::Application* application);

  // The input and output slots of a load's conversion, reused from answer
  // to answer (empty between them).
  Instruction::InputSet loadInputs;
  Instruction::OutputSet loadOutputs;
};
