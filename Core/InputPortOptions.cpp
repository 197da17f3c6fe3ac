// The definitions of InputPortOptions.h. Accept and reject counters that
// several input ports can share.
#include "Core/InputPortOptions.h"

InputPortOptions::InputPortOptions(Component* parent, std::string_view name)
    : Component(parent, name), rejects(0), accepts(0) {
  AddStat(&rejects, "rejects", "Arrivals rejected for lack of a slot");
  AddStat(&accepts, "accepts", "Arrivals let through to the owner");
}

InputPortOptions::~InputPortOptions() {}
