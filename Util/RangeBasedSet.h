#pragma once
// A set of values held as inclusive ranges, in the order they were added,
// with the text form of single values and hyphenated ranges joined by commas:
// 3,10-20,99. Pieces are kept as given: not sorted, merged or checked.

#include <sstream>
#include <string>
#include <vector>

#include "Util/Printable.h"

namespace RangeBasedSetDetail {
// Ends the run on a piece that cannot be read; `where` (empty, or the key of
// the option that holds the set) follows the text.
[[noreturn]] void BadPiece(const std::string& piece, const char* why, const std::string& where);
}

template <class T>
class RangeBasedSet : public BetterPrintable, public Parseable {
 public:
  class RangePiece : public BetterPrintable {
   public:
    explicit RangePiece(const T& v) : lowerBound(v), upperBound(v) {}
    RangePiece(const T& l, const T& u) : lowerBound(l), upperBound(u) {}
    bool Contains(const T& v) const { return lowerBound <= v && v <= upperBound; }
    using BetterPrintable::Print;
    void Print(std::ostream& os) const override {
      if (lowerBound == upperBound)
        os << lowerBound;
      else
        os << lowerBound << "-" << upperBound;
    }
    T lowerBound;
    T upperBound;
  };
  typedef std::vector<RangePiece> SetDefinition;

  static const RangeBasedSet Empty;

  RangeBasedSet() {}

  void Add(const T& v) { theSet.push_back(RangePiece(v)); }
  void Add(const T& lowerBound, const T& upperBound) {
    theSet.push_back(RangePiece(lowerBound, upperBound));
  }
  bool IsEmpty() const { return theSet.empty(); }
  bool Contains(const T& v) const {
    for (const RangePiece& p : theSet)
      if (p.Contains(v)) return true;
    return false;
  }
  const SetDefinition& Pieces() const { return theSet; }

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override {
    os << PrintableRange(theSet.begin(), theSet.end(), "", ",", "");
  }

  // Appends the pieces of the rest of is. A text of nothing but white space
  // adds nothing; a piece without a number, or with two hyphens, ends the run.
  void Parse(std::istream& is) override { ParseFor(is, std::string()); }
  // The same for the value of the option `key`, which the message names.
  void ParseFor(std::istream& is, const std::string& key) {
    std::vector<std::string> pieces = BreakByChar(is, ',');
    if (pieces.size() == 1 && pieces[0].empty()) return;
    for (const std::string& piece : pieces) {
      std::istringstream ps(piece);
      std::vector<std::string> parts = BreakByChar(ps, '-');
      if (parts.size() == 1) {
        Add(ReadBound(piece, parts[0], key));
      } else if (parts.size() == 2) {
        T lower = ReadBound(piece, parts[0], key);
        T upper = ReadBound(piece, parts[1], key);
        Add(lower, upper);
      } else {
        RangeBasedSetDetail::BadPiece(piece, "more than one hyphen", key);
      }
    }
  }

 private:
  static T ReadBound(const std::string& piece, const std::string& part, const std::string& key) {
    if (part.empty() || part[0] < '0' || part[0] > '9')
      RangeBasedSetDetail::BadPiece(piece, "no number", key);
    std::istringstream bs(part);
    T v{};
    bs >> v;
    if (bs.fail()) RangeBasedSetDetail::BadPiece(piece, "number out of range", key);
    return v;
  }

  SetDefinition theSet;
};

template <class T>
const RangeBasedSet<T> RangeBasedSet<T>::Empty;
