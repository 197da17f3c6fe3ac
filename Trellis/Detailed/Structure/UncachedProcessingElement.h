#pragma once
// The holder of every instruction instance that has no place on the grid:
// each new instance starts here, and an instance that a processing element
// gives up comes back here. It never matches or fires anything: whatever
// message it is handed, buffered or not, it accepts at once, hands back to
// the simulator's InjectMessage (which prepares the message again, making its
// destination resident, and delivers it anew) and counts as a bounce.
//
// It stands at (Location::MAX_ROW, Location::MAX_COLUMN), outside every
// grid, with 10000000 execute slots per cycle, and is in no domain's list of
// processing elements.
#include <cstdint>
#include <functional>
#include <string>

#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

class UncachedProcessingElement : public OspreyProcessingElement {
 public:
  // Where bounced messages go; by default the InjectMessage of the simulator
  // at the root of the component tree.
  typedef std::function<void(const TrellisMessageConstRef&)> Injector;

  // parent: the uncached domain; options: the shared "PE" component. The
  // builder then sets the simulator, the domain and the interconnect.
  UncachedProcessingElement(Component* parent, Options* options, const std::string& name);
  ~UncachedProcessingElement() override;

  // Accepts a buffered message (a plain one as it is), re-injects it and
  // counts one bounce.
  void ReceiveMessage(MessageConstRef m) override;
  // Stores the location's row and column, as the base does.
  void SetLocation(const Location& l) override;
  // The same as ReceiveMessage of the unbuffered message.
  void MagicReceive(const TrellisMessageConstRef& m) override;

  // Replaces the road of bounced messages (tests; a simulator that is not
  // the root).
  void SetInjector(Injector i) { injector = std::move(i); }

  uint64_t bounces;

 private:
  void Inject(const TrellisMessageConstRef& m);

  Injector injector;
};
