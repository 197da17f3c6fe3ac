#pragma once
// The identity of a token: wave, thread and application (asid).
#include <string>
#include <utility>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Util/Printable.h"

class ValueTag : public Printable {
 public:
  ValueTag(Wave wave, ThreadID thread, Asid asid) : wave(wave), thread(thread), asid(asid) {}

  // "<asid:thread:wave>", each as an unsigned 32-bit number.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  // The larger wave orders first; thread and asid are not compared. Orders
  // the (tag, link) keys of the memory interface's maps.
  bool operator<(const ValueTag& other) const { return other.wave < wave; }

  // Equal in all three fields.
  bool SameAs(const ValueTag& o) const { return wave == o.wave && thread == o.thread && asid == o.asid; }

  // Key for ordered maps: ((wave, thread), asid); sorts from the largest
  // tag to the smallest.
  struct Key {
    explicit Key(const ValueTag& tag) : theKey(std::make_pair(tag.wave, tag.thread), tag.asid) {}
    bool operator<(const Key& other) const { return other.theKey < theKey; }
    std::pair<std::pair<Wave, ThreadID>, Asid> theKey;
  };

  Wave wave;
  ThreadID thread;
  Asid asid;
};
