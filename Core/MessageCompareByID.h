#pragma once
// Orders message handles by ascending message id: a fixed order that does not
// depend on where the messages happen to live.
#include "Core/Message.h"

struct MessageCompareByID {
  bool operator()(const MessageConstRef& a, const MessageConstRef& b) const { return a->Id() < b->Id(); }
};
