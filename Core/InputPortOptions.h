#pragma once
// Accept and reject counters that several input ports can share. (It
// declares no options, despite its name.)
#include <string>
#include <string_view>

#include "Core/Component.h"
#include "Util/Types.h"

class InputPortOptions : public Component {
 public:
  InputPortOptions(Component* parent, std::string_view name);
  ~InputPortOptions() override;

  void RecordReject() { ++rejects; }
  void RecordAccept() { ++accepts; }
  Counter Rejects() const { return rejects; }
  Counter Accepts() const { return accepts; }

 private:
  Counter rejects;
  Counter accepts;
};
