#include "Core/InputPortOptions.h"

InputPortOptions::InputPortOptions(Component* parent, const std::string& name)
    : Component(parent, name), rejects(0), accepts(0) {
  AddStat(&rejects, "rejects", "Arrivals rejected for lack of a slot");
  AddStat(&accepts, "accepts", "Arrivals let through to the owner");
}

InputPortOptions::~InputPortOptions() {}
