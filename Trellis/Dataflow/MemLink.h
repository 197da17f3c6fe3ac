#pragma once
// The wave-ordering annotation of a memory operation: the sequence numbers
// of the previous, current and next memory operation of its wave, and the
// frontier index. -1 marks a path-dependent neighbour, -2 an invalid link.
#include <string>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Util/Printable.h"

struct _SluiceLink;

class MemLink : public Printable {
 public:
  static const MemSequence UNKNOWN = -1;
  static const MemSequence INVALID = -2;

  MemLink(MemSequence prev, MemSequence cur, MemSequence next, MemSequence ind)
      : prev(prev), cur(cur), next(next), ind(ind) {}
  explicit MemLink(const _SluiceLink& link);

  // "<prev, cur, next>*ind".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  // The larger cur orders first; the other fields are not compared.
  bool operator<(const MemLink& other) const { return other.cur < cur; }

  MemSequence prev;
  MemSequence cur;
  MemSequence next;
  MemSequence ind;
};
