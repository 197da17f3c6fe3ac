#pragma once
// One node of the tree of simulated units. The root is the Domain; every
// other component has a parent, a short name and a full name (the parent's
// full name, "/", the short name), and is a statistics container whose
// statistics print under that full name.
//
// Ownership is said where a component is made, in one form:
//   Foo* foo = MakeChild<Foo>(parent, "foo", more...);
// builds `new Foo(parent, "foo", more...)` (the arguments are Foo's
// constructor's, in its order) and marks it owned by the parent it joined:
// destroying the parent deletes it (so destroying the domain deletes the
// tree), children latest first. A component that is a member of another
// object, a local or held in a std::optional is not owned, and belongs to
// what holds it. Destroying a component of either kind takes it out of its
// parent's lists, and leaves the children nobody owns without a parent.
//
// Only the parent deletes a component. Component's operator new is private
// (MakeChild's alone) and its operator delete protected, so a bare
// `new Foo(...)`, `std::make_unique<Foo>(...)`, a unique_ptr of a component
// and a `delete` of one outside the component classes do not compile. Inside
// them a `delete` compiles, and is checked where it happens: a delete that is
// not the parent's own delete of a child it owns ends the run, naming the
// component (a member deleted by hand, a helper deleted by the object it was
// made for). The one early delete is the owned component's own
// EraseFromParent(). A global `::new Foo(...)` skips the private operator new
// and no compiler refuses it: such a component is owned by nobody, so it
// leaks, and a delete of it ends the run. Only a Domain (the root, which has
// no parent) is made and deleted as any object is.
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/InlineList.h"
#include "Core/Message.h"
#include "Core/OptionLimits.h"
#include "Core/StatsContainer.h"
#include "Util/Assert.h"

class Domain;
class CommandLineOption;

template <typename T, typename... Args>
T* MakeChild(Args&&... args);

class Component : public StatsContainer {
 public:
  // The root form; only Domain uses it.
  explicit Component(std::string_view name);
  Component(Component* parent, std::string_view name);
  ~Component() override;

  virtual void ReceiveMessage(MessageConstRef m);
  virtual bool Handle(MessageConstRef m);
  // The plain send: stamps source and destination and delivers at once.
  virtual void SendMessage(Component* dst, MessageConstRef m);
  virtual void RecordMessageDeparture(const MessageConstRef& m, Component* from);
  virtual void DoFinalize();
  virtual bool IsClocked() const;

  const std::string& Name() const { return theName; }
  // Built at the first request, from the parent's full name as it stands
  // then (most components never print theirs).
  const std::string& FullName() const {
    if (theFullName.empty() && theParent != nullptr) BuildFullName();
    return theFullName;
  }
  uint32_t HierarchyDepth() const { return hierarchyDepth; }
  Component* Parent() const { return theParent; }
  Domain* GetDomain() const { return theDomain; }
  // Most components have a few children: those stay inside the object. The
  // few that have more (a domain, a switch) have a few dozen: the list that
  // leaves the object makes room for 32 at once.
  typedef InlineList<Component*, 4, 32> ChildList;
  const ChildList& Children() const { return theChildren; }
  // The construction order of components, program-wide: the fixed identity
  // that breaks ties in the execution order of a cycle.
  uint64_t Sequence() const { return theSequence; }

  // Makes child a child of this one, taking it out of its former parent's
  // lists.
  void AddChild(Component* child);

  // Deletes this component before its parent goes, as the parent would: the
  // one early delete. Only a component MakeChild made may go so; any other
  // ends the run, naming it.
  void EraseFromParent();

  // Makes the option a child of this component, parses it at once from the
  // domain's option set and appends it to the domain's declared options.
  void AddOption(CommandLineOption* option);

  // Declares an option with the usual five-argument form of
  // CommandLineOption::New and hands it to AddOption; the description
  // defaults to the name. A whole number's declaration returns its bounds,
  // stated beside it and checked at once on the parsed value (a machine-wide
  // total is noted for the machine's check, Core/OptionLimits.h):
  //   AddOption(&queueLength, "queueLength", 8u).AtMost(...).PerMachine(...);
  template <typename T, typename D, typename Opt = CommandLineOption>
  auto AddOption(T* storage, const std::string& name, const std::string& description, const D& defaultValue) {
    auto* option = Opt::template New<T, D>(this, storage, name, description, defaultValue);
    AddOption(option);
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
      return OptionLimits::Declared(this, option->Name(), static_cast<uint64_t>(*storage));
  }
  template <typename T, typename D, typename Opt = CommandLineOption>
  auto AddOption(T* storage, const std::string& name, const D& defaultValue) {
    return AddOption<T, D, Opt>(storage, name, name, defaultValue);
  }

  // The accept/reject hand-shake of buffered messages.
  MessageConstRef UnwrapMessage(const MessageConstRef& m) const;
  MessageConstRef UnwrapMessageSafely(const MessageConstRef& m) const;
  MessageConstRef UnwrapAndAcceptMessage(const MessageConstRef& m) const;
  MessageConstRef UnwrapAndAcceptMessageSafely(const MessageConstRef& m) const;
  void AcceptMessage(const MessageConstRef& m) const;
  void AcceptMessageSafely(const MessageConstRef& m) const;
  void RejectMessage(const MessageConstRef& m) const;
  void RejectMessageSafely(const MessageConstRef& m) const;

  // Flight data, recorded only for the messages of interest.
  void RecordCreationAsFlightData(const MessageConstRef& m) const;
  void RecordArrivalAsFlightData(const MessageConstRef& m) const;
  void RecordDepartureAsFlightData(const MessageConstRef& m) const;
  void RecordRecievedAsFlightData(const MessageConstRef& m) const;

  void RecordMessageSend(const MessageConstRef& m) const;

  void FixUpStatNames();
  void FixUpCommandLineOptions() {}

  void PrintAsDotGraph(FILE* f) const;
  void PrintAsDotGraph_Nodes(FILE* f) const;
  void PrintAsDotGraph_Edges(FILE* f) const;

 protected:
  // The delete of a component (named by the destructors of the classes
  // below, and reachable there): it goes ahead only for a child that its
  // owning parent lets go (DeleteChildren, EraseFromParent), and ends the run
  // naming the component otherwise.
  void operator delete(Component* c, std::destroying_delete_t) { DeleteLetGo(c); }
  // For a constructor that throws inside MakeChild: the memory goes back
  // unchecked (no component was made).
  static void operator delete(void* p) { ::operator delete(p); }

  // Leaves every child without a parent, latest first, letting go of the
  // owned ones and deleting them. The domain does it first thing in its own
  // destructor (so after a derived simulator's destructor and members); every
  // other component does it last.
  void DeleteChildren();

  // A full name set by hand may leave the names below it behind: the next
  // Domain::UpdateNames checks every name of the tree again.
  void SetFullName(const std::string& n);
  friend class Domain;

 private:
  // Only MakeChild makes a component on the heap.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void* operator new[](std::size_t size) = delete;
  template <typename T, typename... Args>
  friend T* MakeChild(Args&&... args);

  // Destroys and frees c if its owning parent let it go; ends the run
  // otherwise (RefuseDelete).
  static void DeleteLetGo(Component* c);
  // Ends the run: c was deleted other than by its owning parent.
  [[noreturn]] static void RefuseDelete(const Component* c);
  void RecordFlightData(const MessageConstRef& m, const char* event) const;
  void BuildFullName() const;
  // Takes child out of the child list and the statistics containers.
  void Detach(Component* child);
  // The one copy of a name too long to sit inside a string object, shared by
  // every component of that name and kept for the whole program.
  static const std::string& SharedName(std::string_view name);

  uint32_t hierarchyDepth;
  // A short name is held here, inside the string object; a longer one is
  // shared (SharedName) and this stays empty.
  std::string ownName;
  const std::string& theName;
  // Empty until built (a root's is set by hand).
  mutable std::string theFullName;
  Domain* theDomain;
  Component* theParent;
  ChildList theChildren;
  uint64_t theSequence;
  // On the root: whether some full name of the tree may differ from its
  // parent's full name, "/" and its own name. A full name is built when its
  // component joins its parent, from the parent's full name, so the names
  // are right unless a full name changed after its children joined.
  bool namesMayBeStale;
  // On the root: whether it was found to be a Domain (checked once, at its
  // first child).
  bool rootIsDomain;
  // Whether this component was made by MakeChild, and so is its parent's to
  // delete.
  bool ownedByParent;
  // Set by its owning parent just before the parent deletes it: the one
  // delete that goes ahead.
  bool letGo;

  static uint64_t sequenceToken;
};

// The one maker of a component on the heap: builds T from the arguments
// (T's constructor joins its parent through Component(parent, name)), then
// marks it owned, once it is whole: the components it made meanwhile (its
// own owned children) were marked by their own MakeChild, and its members and
// locals by nobody. Its parent (the one it has when the parent goes) deletes
// it.
template <typename T, typename... Args>
T* MakeChild(Args&&... args) {
  T* child = new T(std::forward<Args>(args)...);
  Component* asComponent = child;
  TRELLIS_ASSERT(asComponent->theParent != nullptr);
  asComponent->ownedByParent = true;
  return child;
}

// The option classes, for the declaring form of AddOption above. (They
// include this header in turn; the class above is complete by then.)
#include "Core/CommandLineOption.h"
