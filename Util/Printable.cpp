// The definitions of Printable.h. The text interfaces of model objects.
#include "Util/Printable.h"

#include "Util/File.h"
#include "Util/FileOstream.h"

const char* Printable::ToString(std::string& s) const {
  // Appends to s rather than replacing it; a class that overrides neither form gets this text.
  s += "UNDEFINED PRINT METHOD";
  return s.c_str();
}

std::string Printable::ToString() const {
  std::string s;
  // The string form goes through the pointer form, so overriding ToString(std::string&) alone
  // changes both.
  ToString(s);
  return s;
}

void Printable::Print(FILE* f) const {
  std::string s;
  ToString(s);
  fwrite(s.data(), 1, s.size(), f);
}

const char* BetterPrintable::ToString(std::string& s) const {
  std::ostringstream os;
  Print(os);
  s = os.str();
  return s.c_str();
}

std::string BetterPrintable::ToString() const {
  std::ostringstream os;
  Print(os);
  return os.str();
}

void BetterPrintable::Print(FILE* f) const {
  // Crash-on-error is set, so a write the host refuses aborts the run; the File closes nothing
  // when it goes, so f stays open for the caller.
  File file(f, true);
  FileOstream os(file);
  Print(os);
  os.flush();
}

void Parseable::FromString(std::string& s) {
  // Parse reads from a copy of s held by the stream; s itself is left unchanged.
  std::stringstream ss(s, std::ios::in | std::ios::out);
  Parse(ss);
}

std::ostream& operator<<(std::ostream& os, const Printable& p) {
  std::string s;
  p.ToString(s);
  return os << s;
}

std::ostream& operator<<(std::ostream& os, const BetterPrintable& p) {
  p.Print(os);
  return os;
}

std::istream& operator>>(std::istream& is, Parseable& p) {
  p.Parse(is);
  return is;
}

std::vector<std::string> BreakByChar(std::istream& is, char sep) {
  std::vector<std::string> pieces;
  std::string current;
  char c;
  // With sep ',', the text "a b,,c" gives "ab", "" and "c"; an empty stream still gives one empty
  // piece.
  while (is >> c) {
    if (c == sep) {
      pieces.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.push_back(current);
  return pieces;
}

double Util::UnsignedNaN(double v) { return std::isnan(v) ? std::fabs(v) : v; }
