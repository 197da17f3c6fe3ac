/*
 * Implements the shared test support: a message maker that keeps every message it makes and every
 * delivery, a toy protocol declared through the entry creator's hooks, a fake component that runs
 * scheduled hooks and its ready entries in its start phase, and a rig of two such components on
 * one domain. A value built by Request or Response is pushed into an entry; the component's start
 * phase runs the entry, whose HandleOneEvent picks an event and runs the declared transition's
 * actions. An answer goes out through TransmitMessage, which, when delivering, pushes it at once
 * into the receiver's entry for the same address.
 */
#include "DCTestSupport.h"

#include <ostream>

namespace dctest {

TrellisMessageConstRef FakeMessageMaker::NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                                    const InputAddress& dst) {
  TrellisMessageRef m(new TrellisMessage(value, src, dst));
  m->metaData.latencyCounted = true;  // nothing measures latencies here
  // The maker holds a reference to every message, so tests can inspect them later; the rig's
  // destructor clears this list before the components go.
  made.push_back(m);
  return m;
}

void FakeMessageMaker::RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) {
  delivered.emplace_back(message, receiver);
}

std::ostream& operator<<(std::ostream& os, const ToyRecord& r) {
  return os << "{cycle " << r.cycle << ", kind " << r.kind << ", tag " << r.tag << "}";
}

const ToyMessage& ToyOf(const TrellisValue::ConstRef& value) {
  const auto* v = dynamic_cast<const DCCoherenceValueImpl<ToyMessage>*>(value.get());
  TRELLIS_ASSERT(v != nullptr);
  return v->Data();
}

// ---- The toy entry and its protocol ----------------------------------------------

void ToyEntry::HandleOneEvent() {
  NetworkId net;
  // The Response queue is tested first, so an Ack waiting beside a request is handled before it;
  // with neither queue ready, nothing is counted in handled.
  if (IsReady(responseNet)) {
    net = responseNet;
  } else if (IsReady(requestNet)) {
    net = requestNet;
  } else {
    return;
  }
  ++handled;
  // The kind indexes the five-slot events array, whose slots DeclareEvents fills by the same Kind
  // values 0 to 4.
  Handle(events[Peek<ToyMessage>(net).kind]);
}

namespace {

ToyEntry& Toy(DCEntry& e) { return static_cast<ToyEntry&>(e); }

Cycle NowOf(const DCEntry& e) { return e.Component()->Now(); }

void Record(DCEntry& e, const ToyMessage& m) { Toy(e).log.push_back(ToyRecord{NowOf(e), m.kind, m.tag}); }

// The Ack to the sender of a request.
bool AnswerSender(DCEntry& e, ToyMessage& out, const ToyMessage& in) {
  out = ToyMessage(in.address, ToyMessage::Ack, in.tag, e.Component());
  // A request with a null sender gets an Ack whose destination set stays empty.
  if (in.sender != nullptr) out.destination.insert(in.sender);
  return true;
}

// A tag of 0 passes, so a Get with tag 0 goes Busy; a tag of -1 takes the second Get transition
// and goes Idle.
bool NonNegative(const DCEntry&, const ToyMessage& m) { return m.tag >= 0; }

}  // namespace

ToyEntry* ToyCreator::NewToyEntry(DCComponent* owner, TrellisAddress address) {
  ToyEntry* entry = new ToyEntry(owner, address);
  Describe(entry);
  return entry;
}

void ToyCreator::DeclareNetworks() {
  // The ids are stored in the entry being described, so HandleOneEvent can test the queues by
  // them.
  Toy(*_entry).requestNet = DeclareNetwork("Request");
  Toy(*_entry).responseNet = DeclareNetwork("Response");
}

void ToyCreator::DeclareStates() {
  DeclareState("Idle", "nothing pending");
  DeclareState("Busy", "a request was answered");
}

void ToyCreator::DeclareEvents() {
  ToyEntry& t = Toy(*_entry);
  t.events[ToyMessage::Get] = DeclareEvent("Get", "a request");
  t.events[ToyMessage::Hold] = DeclareEvent("Hold", "a request to look at later");
  t.events[ToyMessage::Peek] = DeclareEvent("Peek", "a request answered and kept");
  t.events[ToyMessage::Skip] = DeclareEvent("Skip", "a request answered with nothing");
  t.events[ToyMessage::Ack] = DeclareEvent("Ack", "an answer");
}

void ToyCreator::DeclareActions() {
  // Looked up by name, so DeclareNetworks must already have declared both networks.
  const NetworkId req = Network("Request");
  const NetworkId rsp = Network("Response");
  DeclareAction("n", "n_nothing", "does nothing", StateMachine::NO_ACTION);
  DeclareAction("rq", "rq_recordRequest", "records the request", PeekFn<ToyMessage>(&Record, req));
  DeclareAction("rr", "rr_recordResponse", "records the response", PeekFn<ToyMessage>(&Record, rsp));
  DeclareAction("pq", "pq_popRequest", "drops the request", PopFn(req));
  DeclareAction("pr", "pr_popResponse", "drops the response", PopFn(rsp));
  DeclareAction("zz", "zz_recycleRequest", "looks at the request later", RecycleFn(req));
  DeclareAction("a", "a_answer", "answers the sender",
                PeekAndSendFn<ToyMessage, ToyMessage>(&AnswerSender, req, rsp));
  // The function returns false, so this action sends nothing; skipCalls lets a test see that it
  // was still called.
  DeclareAction("s", "s_sendNothing", "a send that declines",
                SendFn<ToyMessage>(
                    [this](DCEntry&, ToyMessage&) {
                      ++skipCalls;
                      return false;
                    },
                    rsp));
}

void ToyCreator::DeclareConstraints() {
  DeclareConstraint("nonNegative", "the request's tag is not negative",
                    PeekPredicate<ToyMessage>(&NonNegative, Network("Request")));
}

void ToyCreator::DeclareTransitions() {
  // This Get transition and the next are guarded by the constraint and its negation, so exactly
  // one of them applies to any tag.
  DeclareTransition(State("Idle") | State("Busy"), Event("Get"), State("Busy"),
                    Action("a_answer") + Action("rq_recordRequest") + Action("pq_popRequest"),
                    Constraint("nonNegative"));
  DeclareTransition(State("Idle") | State("Busy"), Event("Get"), State("Idle"),
                    Action("n_nothing") + Action("pq_popRequest"), !Constraint("nonNegative"));
  DeclareTransition(State("Idle") | State("Busy"), Event("Hold"),
                    Action("rq_recordRequest") + Action("zz_recycleRequest"), StateMachine::NO_CONSTRAINTS);
  // Peek does not pop, so the request stays at the head of the Request queue after the Ack is
  // sent.
  DeclareTransition(State("Idle") | State("Busy"), Event("Peek"), Action("a_answer") + Action("rq_recordRequest"),
                    StateMachine::NO_CONSTRAINTS);
  DeclareTransition(State("Idle") | State("Busy"), Event("Skip"), State("Idle"),
                    Action("s_sendNothing") + Action("rq_recordRequest") + Action("pq_popRequest"),
                    StateMachine::NO_CONSTRAINTS);
  DeclareTransition(State("Idle") | State("Busy"), Event("Ack"), State("Idle"),
                    Action("rr_recordResponse") + Action("pr_popResponse"), StateMachine::NO_CONSTRAINTS);
}

// ---- The fake component ------------------------------------------------------------

FakeDCComponent::FakeDCComponent(Component* parent, const std::string& name, ToyCreator* aCreator,
                                 DCCoherenceMonitor* monitor)
    : TrellisNetworkedComponent(parent, name), DCComponent(monitor), creator(aCreator) {}

FakeDCComponent::~FakeDCComponent() {}

void FakeDCComponent::At(Cycle c, std::function<void()> fn) {
  const Cycle now = Now();
  // The cycle must not lie in the past; Schedule takes the distance, e.g. now 5 and c 7 give
  // Schedule(2), and c equal to now gives 0.
  TRELLIS_ASSERT(c >= now);
  hooks.emplace(c, std::move(fn));
  Schedule(static_cast<unsigned>(c - now));
}

void FakeDCComponent::Before(Cycle c, std::function<void()> fn) {
  const Cycle now = Now();
  TRELLIS_ASSERT(c >= now);
  earlyHooks.emplace(c, std::move(fn));
  Schedule(static_cast<unsigned>(c - now));
}

namespace {
void RunHooks(std::multimap<Cycle, std::function<void()>>& hooks, Cycle now) {
  // Each hook is erased right after it runs, advancing through erase's return; hooks of the same
  // cycle run in the order they were added, as a multimap keeps equal keys in insertion order.
  for (auto range = hooks.equal_range(now); range.first != range.second; range.first = hooks.erase(range.first))
    range.first->second();
}
}  // namespace

bool FakeDCComponent::DoStartCycle() {
  const Cycle now = Now();
  startCycles.push_back(now);
  // Early hooks run before messages are released and entries run; late hooks run after, so an
  // entry one of them makes ready waits for the next cycle.
  RunHooks(earlyHooks, now);
  SendReadyMessages();
  ExecReadyEntries();
  RunHooks(hooks, now);
  return true;
}

bool FakeDCComponent::DoEndCycle() {
  ResetExecdEntries();
  return true;
}

void FakeDCComponent::TransmitMessage(const TrellisMessageConstRef& message) {
  // Logged even when delivery is off, so tests can inspect messages that never arrive.
  transmitted.emplace_back(Now(), message);
  if (!deliver) return;
  auto* receiver = dynamic_cast<FakeDCComponent*>(message->dst.dst);
  TRELLIS_ASSERT(receiver != nullptr);
  DCCoherenceValueConstRef value(dynamic_cast<const DCCoherenceValue*>(message->value.get()));
  TRELLIS_ASSERT(value.isValid());
  receiver->RecordMessageDelivery(message, receiver);
  // Entries are made on first use here, so a message to an address the receiver has never seen
  // still finds an entry.
  receiver->EntryFor(value->Address())->Push(value);
}

// Entries are keyed by the exact address with no block mask: 0x40 and 0x41 get separate entries.
ToyEntry* FakeDCComponent::EntryFor(TrellisAddress address) {
  auto it = entries.find(address);
  if (it != entries.end()) return it->second.get();
  ToyEntry* e = creator->NewToyEntry(this, address);
  entries.emplace(address, std::unique_ptr<ToyEntry>(e));
  return e;
}

// ---- The rig -------------------------------------------------------------------------

ToyRig::ToyRig() : sim(OptionSet(), "sim"), a(&sim, "a", &creator), b(&sim, "b", &creator) {
  // The components are built by the member initializers before the domain is initialized; only
  // then are their message makers set.
  sim.Initialize();
  a.SetMessageMaker(&maker);
  b.SetMessageMaker(&maker);
}

ToyRig::~ToyRig() {
  // Messages name their components when they go: drop them first.
  for (FakeDCComponent* c : {&a, &b}) {
    c->Reset();
    c->transmitted.clear();
    c->entries.clear();
    c->adopted.clear();
  }
  // The maker's lists also hold message references, so they are cleared too before the components
  // are destroyed.
  maker.made.clear();
  maker.delivered.clear();
}

Cycle ToyRig::Run(int n) {
  for (int i = 0; i < n; ++i) sim.DoCycle();
  return sim.CurrentCycle;
}

DCCoherenceValueConstRef ToyRig::Request(TrellisAddress address, ToyMessage::Kind kind, int tag,
                                         DCComponent* sender) {
  // Requests go on network 0 and responses on network 1, the ids the creator gives "Request" and
  // "Response" in the order it declares them.
  return DCCoherenceValue::Create(0, ToyMessage(address, kind, tag, sender));
}

DCCoherenceValueConstRef ToyRig::Response(TrellisAddress address, int tag, DCComponent* sender) {
  return DCCoherenceValue::Create(1, ToyMessage(address, ToyMessage::Ack, tag, sender));
}

}  // namespace dctest
