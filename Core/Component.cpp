// The definitions of Component.h. One node of the tree of simulated units.
#include "Core/Component.h"

#include <cstring>
#include <typeinfo>

#include "Core/ClockedComponent.h"
#include "Core/CommandLineOption.h"
#include "Core/Domain.h"
#include "Core/MessageBuffer.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

uint64_t Component::sequenceToken = 0;

namespace {
inline const BufferedMessage* AsBuffered(const MessageConstRef& m) {
  return static_cast<const BufferedMessage*>(m.get());
}

inline Component* Checked(Component* parent) {
  TRELLIS_ASSERT(parent);
  return parent;
}

// The longest name a string holds inside itself, without storage of its own.
constexpr std::size_t kShortName = 15;

inline std::string_view OwnPart(std::string_view name) {
  return name.size() <= kShortName ? name : std::string_view();
}

// The shared long names: an open-addressed table of the names made so far,
// looked up by a name given as a view. A machine has a few hundred distinct
// long names among thousands of components.
class LongNames {
 public:
  LongNames() : slots(256, nullptr), used(0) {}

  const std::string& Find(std::string_view name) {
    std::size_t i = Hash(name) & (slots.size() - 1);
    while (const std::string* s = slots[i]) {
      if (s->size() == name.size() && std::memcmp(s->data(), name.data(), name.size()) == 0) return *s;
      i = (i + 1) & (slots.size() - 1);
    }
    const std::string* made = new std::string(name);
    slots[i] = made;
    if (++used * 2 > slots.size()) Grow();
    return *made;
  }

 private:
  // Every name here is longer than eight characters: its length with its
  // first and last eight tell the names of a machine apart.
  static std::size_t Hash(std::string_view s) {
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, s.data(), sizeof head);
    std::memcpy(&tail, s.data() + s.size() - sizeof tail, sizeof tail);
    const uint64_t h = ((head * 0x9E3779B97F4A7C15ull) ^ tail ^ s.size()) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> 32);
  }
  void Grow() {
    std::vector<const std::string*> larger(slots.size() * 2, nullptr);
    for (const std::string* s : slots) {
      if (s == nullptr) continue;
      std::size_t i = Hash(*s) & (larger.size() - 1);
      while (larger[i] != nullptr) i = (i + 1) & (larger.size() - 1);
      larger[i] = s;
    }
    slots.swap(larger);
  }

  std::vector<const std::string*> slots;
  std::size_t used;
};
}  // namespace

const std::string& Component::SharedName(std::string_view name) {
  static_assert(kShortName >= sizeof(uint64_t), "a shared name has eight characters to hash at each end");
  // Never destroyed, so that a component destroyed at the program's end
  // (after this file's statics) still holds its name.
  static LongNames* const names = new LongNames();
  return names->Find(name);
}

// The Domain sets theDomain to itself first thing (while only this base
// exists, this is no Domain yet).
Component::Component(std::string_view name)
    : hierarchyDepth(0), ownName(OwnPart(name)), theName(name.size() <= kShortName ? ownName : SharedName(name)),
      theFullName(), theDomain(nullptr), theParent(nullptr), theSequence(++sequenceToken),
      namesMayBeStale(false), rootIsDomain(false), ownedByParent(false), letGo(false) {}

Component::Component(Component* parent, std::string_view name)
    : hierarchyDepth(Checked(parent)->hierarchyDepth + 1), ownName(OwnPart(name)),
      theName(name.size() <= kShortName ? ownName : SharedName(name)), theFullName(), theDomain(parent->theDomain),
      theParent(parent), theSequence(++sequenceToken), namesMayBeStale(false), rootIsDomain(false),
      ownedByParent(false), letGo(false) {
  // The root is its own domain (a root that takes children must be a
  // Domain), so the parent's domain is this one's. Of what AddChild does,
  // only the appending is left to do for a component that is being built:
  // it has no children of its own, no full name yet, and no clocked copy of
  // its depth to set (a clocked component takes it itself).
  TRELLIS_ASSERT(theDomain);
  SIM_TRACE(Component, "Adding %s to %s\n", theName.c_str(), parent->theName.c_str());
  if (SIM_IF_TRACE(Component) && theName == "NO NAME")
    SIM_TRACE(Component, "\t 'NO NAME' is a %s\n", typeid(*this).name());
  if (parent->theParent == nullptr && !parent->rootIsDomain) {
    parent->AddChild(this);  // the root's first child: the check
    return;
  }
  parent->theChildren.push_back(this);
  parent->AddStatContainer(this);
}

Component::~Component() {
  DeleteChildren();
  if (theParent != nullptr) theParent->Detach(this);
}

void Component::DeleteChildren() {
  // One child at a time off the end, so that a child whose destruction
  // destroys a sibling (one it holds as a member) finds the list whole.
  while (!theChildren.empty()) {
    Component* c = theChildren.back();
    theChildren.pop_back();
    RemoveStatContainer(c);
    c->theParent = nullptr;
    if (c->ownedByParent) {
      c->letGo = true;
      delete c;
    }
  }
}

void Component::EraseFromParent() {
  if (!ownedByParent) RefuseDelete(this);
  letGo = true;
  delete this;
}

void Component::DeleteLetGo(Component* c) {
  if (!c->letGo) RefuseDelete(c);
  // The object began at its most derived class, which may put other bases
  // before this one.
  void* whole = dynamic_cast<void*>(c);
  c->~Component();
  ::operator delete(whole);
}

void Component::RefuseDelete(const Component* c) {
  // One its parent already left keeps the full name it had.
  const std::string& full = c->FullName();
  const std::string& name = full.empty() ? c->theName : full;
  if (c->ownedByParent)
    SIM_CRASH("Only its parent deletes a component (an early delete is its EraseFromParent()), deleted: %s\n",
              name.c_str());
  SIM_CRASH("Deleted a component that nobody owns (a member, a local, one held in a std::optional or made by "
            "::new): %s\n",
            name.c_str());
}

void Component::Detach(Component* child) {
  theChildren.EraseLast(child);
  RemoveStatContainer(child);
}

void Component::ReceiveMessage(MessageConstRef /*m*/) {
  SIM_CRASH("Undefined ReceiveMessage() in %s\n", FullName().c_str());
}

bool Component::Handle(MessageConstRef /*m*/) { return false; }

void Component::SendMessage(Component* dst, MessageConstRef m) {
  m->Src(this);
  m->Dst(dst);
  RecordMessageSend(m);
  dst->ReceiveMessage(m);
}

void Component::RecordMessageDeparture(const MessageConstRef& /*m*/, Component* /*from*/) {}

void Component::DoFinalize() {}

bool Component::IsClocked() const { return false; }

void Component::AddChild(Component* c) {
  // Only a component built by the root constructor is its own domain; every
  // other one is no domain, without a run-time type look-up for it.
  if (c->theDomain == c) TRELLIS_ASSERT(!dynamic_cast<Domain*>(c));
  if (theParent == nullptr && !rootIsDomain) {
    TRELLIS_ASSERT(dynamic_cast<Domain*>(this));
    rootIsDomain = true;
  }
  if (c->theParent != nullptr && c->theParent != this) c->theParent->Detach(c);
  theChildren.push_back(c);
  AddStatContainer(c);
  c->theParent = this;
  c->theDomain = theDomain;
  c->hierarchyDepth = hierarchyDepth + 1;
  // A clocked component keeps a copy of its depth for the execution order
  // (while it is being built it takes the copy itself, and IsClocked still
  // answers for the base).
  if (c->IsClocked()) static_cast<ClockedComponent*>(c)->executionDepth = c->hierarchyDepth;
  // A component that comes with children of its own (one moved here from
  // another parent) leaves their names behind.
  if (!c->theChildren.empty()) static_cast<Component*>(theDomain)->namesMayBeStale = true;
  // Its full name follows the new parent when it is first asked.
  c->theFullName.clear();
}

void Component::BuildFullName() const {
  const std::string& parent = theParent->FullName();
  theFullName.reserve(parent.size() + 1 + theName.size());
  theFullName.append(parent);
  theFullName.push_back('/');
  theFullName.append(theName);
}

void Component::AddOption(CommandLineOption* option) {
  Component* asComponent = option;
  // An option built as this component's child is in the child list already.
  bool isChild = false;
  for (std::size_t i = theChildren.size(); i > 0; --i)
    if (theChildren[i - 1] == asComponent) {
      isChild = true;
      break;
    }
  if (!isChild) AddChild(asComponent);
  option->SetFromOptions(theDomain->Options());
  theDomain->RegisterOption(option);
}

MessageConstRef Component::UnwrapMessage(const MessageConstRef& m) const {
  TRELLIS_ASSERT(m->isBuffered());
  return AsBuffered(m)->Message();
}

MessageConstRef Component::UnwrapMessageSafely(const MessageConstRef& m) const {
  if (!m->isBuffered()) return m;
  return AsBuffered(m)->Message();
}

MessageConstRef Component::UnwrapAndAcceptMessage(const MessageConstRef& m) const {
  AcceptMessage(m);
  return AsBuffered(m)->Message();
}

MessageConstRef Component::UnwrapAndAcceptMessageSafely(const MessageConstRef& m) const {
  if (!m->isBuffered()) return m;
  return UnwrapAndAcceptMessage(m);
}

void Component::AcceptMessage(const MessageConstRef& m) const {
  TRELLIS_ASSERT(m->isBuffered());
  SIM_TRACE(Component, "COMPONENT %s ACCEPTING %s\n", FullName().c_str(), m->ToString().c_str());
  AsBuffered(m)->Buffer()->Accept();
}

void Component::AcceptMessageSafely(const MessageConstRef& m) const {
  if (m->isBuffered()) AcceptMessage(m);
}

void Component::RejectMessage(const MessageConstRef& m) const {
  TRELLIS_ASSERT(m->isBuffered());
  SIM_TRACE(Component, "COMPONENT %s REJECTING %s\n", FullName().c_str(), m->ToString().c_str());
  const BufferedMessage* b = AsBuffered(m);
  b->Buffer()->Reject();
  b->Message()->RecordRejection(theDomain->CurrentCycle, this);
}

void Component::RejectMessageSafely(const MessageConstRef& m) const {
  if (m->isBuffered()) RejectMessage(m);
}

void Component::RecordFlightData(const MessageConstRef& m, const char* event) const {
  if (!theDomain->IsMessageOfInterest(m)) return;
  m->FlightData() << "[" << theDomain->CurrentCycle << event << FullName() << "\n";
}

void Component::RecordCreationAsFlightData(const MessageConstRef& m) const { RecordFlightData(m, "] Created @"); }
void Component::RecordArrivalAsFlightData(const MessageConstRef& m) const { RecordFlightData(m, "] Arrived @"); }
void Component::RecordDepartureAsFlightData(const MessageConstRef& m) const { RecordFlightData(m, "] Departed @"); }
void Component::RecordRecievedAsFlightData(const MessageConstRef& m) const { RecordFlightData(m, "] Received @"); }

void Component::RecordMessageSend(const MessageConstRef& m) const {
  SIM_TRACE(Component, "COMPONENT %s sending %s to %s\n", FullName().c_str(), m->ToString().c_str(),
            m->Dst() ? m->Dst()->FullName().c_str() : "(none)");
}

void Component::FixUpStatNames() {
  if (!Stats().empty()) AddPrefix(FullName(), '/');
}

void Component::SetFullName(const std::string& n) {
  theFullName = n;
  // The root named by its own name (the domain does that as it starts) is
  // what UpdateNames would make it; any other name is checked again there.
  if (theParent == nullptr && n == theName) return;
  (theDomain != nullptr ? static_cast<Component*>(theDomain) : this)->namesMayBeStale = true;
}

void Component::PrintAsDotGraph(FILE* f) const {
  fprintf(f, "digraph \"cluster_%s\" {\n label=\"%s\";\n", FullName().c_str(), FullName().c_str());
  PrintAsDotGraph_Nodes(f);
  PrintAsDotGraph_Edges(f);
  fprintf(f, "}\n");
}

void Component::PrintAsDotGraph_Nodes(FILE* f) const {
  if (theChildren.empty()) {
    fprintf(f, "\"%s\" [shape=box,label=\"%s\"];\n", FullName().c_str(), theName.c_str());
    return;
  }
  fprintf(f, "subgraph \"cluster_%s\" {\n label=\"%s\";\n", FullName().c_str(), theName.c_str());
  for (const Component* c : theChildren) c->PrintAsDotGraph_Nodes(f);
  fprintf(f, "}\n");
}

void Component::PrintAsDotGraph_Edges(FILE* f) const {
  for (const Component* c : theChildren) c->PrintAsDotGraph_Edges(f);
}
