#pragma once
// The text interfaces of model objects: Printable (text into a string),
// BetterPrintable (text into a stream; the string forms follow from it) and
// Parseable (text from a stream). Also BreakByChar, PrintableRange and
// Util::ToString.

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class Printable {
 public:
  Printable() {}
  Printable(const Printable&) = default;
  Printable& operator=(const Printable&) = default;
  virtual ~Printable() {}

  // Puts the object's text into s and returns s's characters.
  virtual const char* ToString(std::string& s) const;
  virtual std::string ToString() const;
  // Writes the text to a C stream (as data, never as a format).
  virtual void Print(FILE* f) const;
};

class BetterPrintable : public Printable {
 public:
  const char* ToString(std::string& s) const override;
  std::string ToString() const override;
  // Writes straight to f's descriptor, past anything waiting in its buffer.
  void Print(FILE* f) const override;
  ~BetterPrintable() override {}
  virtual void Print(std::ostream& os) const = 0;
};

class Parseable {
 public:
  virtual void Parse(std::istream& is) = 0;
  void FromString(std::string& s);

 protected:
  ~Parseable() {}
};

std::ostream& operator<<(std::ostream& os, const Printable& p);
std::ostream& operator<<(std::ostream& os, const BetterPrintable& p);
std::istream& operator>>(std::istream& is, Parseable& p);

// The pieces of the rest of is between occurrences of sep; white space is
// skipped (formatted extraction). n separators give n + 1 pieces.
std::vector<std::string> BreakByChar(std::istream& is, char sep);

template <class Iterator>
class _PrintableRangeAdaptor : public BetterPrintable {
 public:
  _PrintableRangeAdaptor(Iterator b, Iterator e, const std::string& h, const std::string& s,
                         const std::string& f)
      : begin(b), end(e), header(h), separator(s), footer(f) {}

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override {
    os << header;
    for (Iterator i = begin; i != end; ++i) {
      if (i != begin) os << separator;
      os << *i;
    }
    os << footer;
  }

 private:
  Iterator begin;
  Iterator end;
  const std::string header;
  const std::string separator;
  const std::string footer;
};

template <class Iterator>
_PrintableRangeAdaptor<Iterator> PrintableRange(Iterator begin, Iterator end,
                                                const std::string& header,
                                                const std::string& separator,
                                                const std::string& footer) {
  return _PrintableRangeAdaptor<Iterator>(begin, end, header, separator, footer);
}

namespace Util {
// v with the sign bit of a NaN cleared, so that the host's printf and streams
// write "nan" for every NaN (they write "-nan" for one with its sign set, as
// 0.0/0.0 yields on this host). Other values pass unchanged.
double UnsignedNaN(double v);

// The text that the standard output operator writes for v.
template <class T>
std::string ToString(const T& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}
}  // namespace Util
