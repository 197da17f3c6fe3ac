#pragma once
// A class whose first base is not Component and that holds a component
// member, for the snippets beside this file.
#include "Core/Component.h"

struct Tag {
  virtual ~Tag() = default;
  int tag = 0;
};

struct Mixed : Tag, Component {
  explicit Mixed(Component* parent) : Component(parent, "mixed"), member(this, "member") {}
  Component member;
};
