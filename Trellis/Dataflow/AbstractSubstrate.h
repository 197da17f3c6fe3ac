#pragma once
// The grid of processing elements of a machine: a plain (unclocked)
// component that finds the element at a location. Every substrate is named
// "NO NAME".
#include "Core/Component.h"
#include "Util/Location.h"

class AbstractInterconnect;
class AbstractProcessingElement;

class AbstractSubstrate : public Component {
 public:
  explicit AbstractSubstrate(Component* parent) : Component(parent, "NO NAME") {}
  ~AbstractSubstrate() override {}

  virtual AbstractProcessingElement* Get(const Location& location) = 0;
  virtual void Set(const Location& location, AbstractProcessingElement* element) = 0;
  // Makes the interconnect the one of every element held.
  virtual void SetInterconnect(AbstractInterconnect* interconnect) = 0;
};
