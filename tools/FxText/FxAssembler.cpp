// The definitions of FxAssembler.h. The Fluxion assembler.
#include "tools/FxText/FxAssembler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "Trellis/Isa/IsaTables.h"
#include "tools/FxText/AlphaElfSymbols.h"

namespace {

// ---- Lexing -------------------------------------------------------------

struct Token {
  // Lex always ends a line's tokens with an END token, which the parser's lookahead clamps to.
  enum Kind { IDENT, NUMBER, STRING, PUNCT, END } kind = END;
  std::string text;  // identifier, string contents or punctuation
  uint64_t number = 0;
};

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Splits one source line into tokens. A # or // starts a comment that runs to the end of the line.
// Errors carry the file and line.
std::vector<Token> Lex(const std::string& line, const std::string& file, int lineno) {
  std::vector<Token> out;
  size_t i = 0;
  auto fail = [&](const std::string& what) { throw FxError(file, lineno, what); };
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) break;
    Token t;
    if (IsIdentStart(c)) {
      size_t j = i;
      while (j < line.size() && IsIdentChar(line[j])) ++j;
      t.kind = Token::IDENT;
      t.text = line.substr(i, j - i);
      i = j;
    } else if (c >= '0' && c <= '9') {
      size_t j = i;
      while (j < line.size() && IsIdentChar(line[j])) ++j;
      std::string digits = line.substr(i, j - i);
      t.kind = Token::NUMBER;
      t.text = digits;
      // "0x" on its own is not hex: it is read as decimal and the 'x' fails as a bad number.
      bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
      uint64_t v = 0;
      for (size_t k = hex ? 2 : 0; k < digits.size(); ++k) {
        char d = digits[k];
        int dv;
        if (d >= '0' && d <= '9') dv = d - '0';
        else if (hex && d >= 'a' && d <= 'f') dv = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') dv = d - 'A' + 10;
        else fail("bad number '" + digits + "'");
        uint64_t base = hex ? 16 : 10;
        // v * base + dv fits exactly when v <= (max - dv) / base. For example,
        // 18446744073709551615 is accepted and 18446744073709551616 is rejected.
        if (v > (~uint64_t(0) - uint64_t(dv)) / base) fail("number '" + digits + "' does not fit in 64 bits");
        v = v * base + uint64_t(dv);
      }
      t.number = v;
      i = j;
    } else if (c == '"') {
      ++i;
      t.kind = Token::STRING;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // A backslash at the end of the line leaves closed false, so it is reported as an
        // unterminated string.
        if (i >= line.size()) break;
        char e = line[i++];
        if (e == 'n') t.text += '\n';
        else if (e == 't') t.text += '\t';
        else if (e == '"' || e == '\\') t.text += e;
        else if (e == 'x') {
          // \x takes one or two hex digits. OR-ing with 0x20 folds 'A'-'F' to lower case before
          // the subtraction.
          int v = 0, n = 0;
          while (n < 2 && i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
            char h = line[i++];
            v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++n;
          }
          if (n == 0) fail("bad \\x escape in string");
          t.text += char(v);
        } else {
          fail(std::string("unknown escape \\") + e + " in string");
        }
      }
      if (!closed) fail("unterminated string");
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '>') {
      t.kind = Token::PUNCT;
      t.text = "->";
      i += 2;
    } else if (std::string(":,.|=-+@").find(c) != std::string::npos) {
      t.kind = Token::PUNCT;
      t.text = std::string(1, c);
      ++i;
    } else {
      fail(std::string("unexpected character '") + c + "'");
    }
    out.push_back(t);
  }
  out.push_back(Token());
  return out;
}

// ---- Parsed form ----------------------------------------------------------

struct Ref {
  // Either label is set or number holds an @N. line is kept because references are resolved only
  // after the whole text is read.
  std::string label;    // empty: a number
  int64_t number = 0;   // for @N
  uint32_t port = 0;
  int line = 0;
};

struct PcExpr {
  bool set = false;
  std::string symbol;  // empty: a plain number
  // Subtraction is stored as its 64-bit two's complement, so compute-16 is kept as 2^64-16 and
  // adding it wraps to the difference.
  uint64_t value = 0;  // number, or offset from the symbol (two's complement)
  int line = 0;
};

struct ParsedInstruction {
  int line = 0;
  std::string label;
  uint32_t opcode = 0;
  bool known = false;  // opcode is a row of the tables
  std::vector<std::vector<Ref>> ins, outs;
  // -1 means no ins= or outs= was given.
  int insCount = -1, outsCount = -1;
  bool idSet = false;
  bool lineSet = false;
  PcExpr pc;
  FxInstructionEntry fields;
};

struct ParsedFunction {
  int line = 0;
  std::string name;
  std::optional<Ref> first;
  // Index the next instruction will get, used as the function's first instruction when first= is
  // absent.
  size_t next = 0;  // instructions written before the function line
  PcExpr pc, localpc;
  FxFunctionEntry fields;
};

class Parser {
 public:
  Parser(const std::string& file, const std::string& elfPath) : file(file), elfOverride(elfPath) {}

  FxProgram Run(const std::string& text);

 private:
  // Token cursor over one line.
  const Token& Peek(size_t ahead = 0) const { return toks[std::min(pos + ahead, toks.size() - 1)]; }
  const Token& Next() { return toks[std::min(pos++, toks.size() - 1)]; }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    return Peek(ahead).kind == Token::PUNCT && Peek(ahead).text == p;
  }
  bool AtEnd() const { return Peek().kind == Token::END; }
  // An identifier followed by '=' starts a key=value field, which is how fields are told apart
  // from label references.
  bool AtKey() const { return Peek().kind == Token::IDENT && IsPunct("=", 1); }
  [[noreturn]] void Fail(const std::string& what) const { throw FxError(file, line, what); }
  void Expect(const char* p) {
    if (!IsPunct(p)) Fail(std::string("expected '") + p + "'" + Near());
    ++pos;
  }
  std::string Near() const {
    const Token& t = Peek();
    if (t.kind == Token::END) return " at the end of the line";
    return " before '" + (t.kind == Token::STRING ? "\"" + t.text + "\"" : t.text) + "'";
  }

  std::string Name(const char* what);
  int64_t SignedNumber(const char* what, int64_t lo, uint64_t hi);
  // Accepts -2^31 up to 2^32-1 and wraps into 32 bits, so 4294967295 is stored as -1.
  int32_t Value32(const std::string& key) {
    return int32_t(uint32_t(SignedNumber(key.c_str(), INT32_MIN, UINT32_MAX)));
  }
  uint64_t Value64(const std::string& key) { return uint64_t(SignedNumber(key.c_str(), INT64_MIN, UINT64_MAX)); }
  PcExpr Pc();
  Ref Reference(bool withPort);
  std::vector<Ref> PortList();
  std::vector<Ref> Entries(const std::vector<std::string>& stopWords);
  uint32_t PortNumber(const std::string& key, size_t prefix);

  void Directive(const std::string& word);
  void Instruction(const std::string& label);
  void Function();

  // Resolution.
  int32_t Resolve(const Ref& r, bool mustExist, const char* role) const;
  uint64_t PcValue(const PcExpr& e);
  FxArcList ResolveEnds(const std::vector<Ref>& refs) const;
  FxProgram Build();

  std::string file;
  std::string elfOverride;
  std::string elfDirective;
  int elfLine = 0;
  // Loaded on the first symbolic pc, and only then.
  std::unique_ptr<AlphaElfSymbols> elf;

  std::vector<Token> toks;
  size_t pos = 0;
  int line = 0;

  bool mirror = true;
  bool unchecked = false;
  // Switched on by flavour glider or by any opcode whose table row is a token. It selects the
  // default port counts in Build.
  bool glider = false;
  std::map<std::string, int> labels;  // label -> instruction index
  // The line of each label's definition, for the duplicate-label message.
  std::map<std::string, int> labelLines;
  std::vector<ParsedInstruction> instructions;
  std::vector<ParsedFunction> functions;

  // Directive contents are kept unresolved until Build, so they may name labels defined later.
  struct RawArc {
    std::string name;
    std::vector<Ref> cons, prods;
  };
  struct RawExtern {
    std::string label;
    std::vector<Ref> imm;
    std::vector<std::pair<std::vector<Ref>, std::vector<Ref>>> uses;
  };
  FxProgram header;  // version
  std::vector<Ref> relocs;
  std::vector<RawArc> arcs;
  std::vector<RawExtern> externs;
};

// Accepts an identifier or a quoted string, so names with other characters can be written in
// quotes.
std::string Parser::Name(const char* what) {
  const Token& t = Peek();
  if (t.kind == Token::IDENT || t.kind == Token::STRING) {
    ++pos;
    return t.text;
  }
  Fail(std::string("expected ") + what + Near());
}

int64_t Parser::SignedNumber(const char* what, int64_t lo, uint64_t hi) {
  bool neg = false;
  if (IsPunct("-")) {
    neg = true;
    ++pos;
  }
  const Token& t = Peek();
  if (t.kind != Token::NUMBER) Fail(std::string("expected a number for ") + what + Near());
  ++pos;
  if (neg) {
    // -(lo + 1) + 1 is the magnitude of lo computed without overflow. For INT64_MIN it gives 2^63,
    // and 0 - 2^63 then casts back to INT64_MIN.
    if (t.number > uint64_t(-(lo + 1)) + 1) Fail(std::string("value -") + t.text + " of " + what + " is out of range");
    return int64_t(0 - t.number);
  }
  if (t.number > hi) Fail(std::string("value ") + t.text + " of " + what + " is out of range");
  return int64_t(t.number);
}

// Either a symbol with an optional +N or -N offset, or a signed number. The offset after a symbol
// has no range check and is negated modulo 2^64.
PcExpr Parser::Pc() {
  PcExpr e;
  e.set = true;
  e.line = line;
  if (Peek().kind == Token::IDENT) {
    e.symbol = Next().text;
    if (IsPunct("+") || IsPunct("-")) {
      bool neg = Next().text == "-";
      if (Peek().kind != Token::NUMBER) Fail("expected an offset after the symbol" + Near());
      uint64_t off = Next().number;
      e.value = neg ? 0 - off : off;
    }
    return e;
  }
  e.value = Value64("pc");
  return e;
}

// withPort allows a ".N" suffix. A port above 255 is rejected in every mode, and one above
// FxMaxPort only outside unchecked mode.
Ref Parser::Reference(bool withPort) {
  Ref r;
  r.line = line;
  if (Peek().kind == Token::IDENT) {
    r.label = Next().text;
  } else if (IsPunct("@")) {
    ++pos;
    r.number = SignedNumber("an instruction number", INT32_MIN, INT32_MAX);
  } else {
    Fail("expected an instruction label or @number" + Near());
  }
  if (withPort && IsPunct(".")) {
    ++pos;
    if (Peek().kind != Token::NUMBER) Fail("expected a port number after '.'" + Near());
    uint64_t p = Next().number;
    if (p > 255) Fail("port " + std::to_string(p) + " out of range: ports are 0-3 (0-255 in unchecked files)");
    r.port = uint32_t(p);
    if (r.port > FxMaxPort && !unchecked)
      Fail("port " + std::to_string(r.port) + " out of range: ports are 0-3");
  }
  return r;
}

// One port of an instruction: "-", or entries separated by '|'.
std::vector<Ref> Parser::PortList() {
  std::vector<Ref> l;
  if (IsPunct("-")) {
    ++pos;
    return l;
  }
  l.push_back(Reference(true));
  while (IsPunct("|")) {
    ++pos;
    l.push_back(Reference(true));
  }
  return l;
}

// Space-separated entries up to the end or one of the stop words or "->".
std::vector<Ref> Parser::Entries(const std::vector<std::string>& stopWords) {
  std::vector<Ref> l;
  for (;;) {
    if (AtEnd() || IsPunct("->")) return l;
    if (Peek().kind == Token::IDENT)
      for (const std::string& w : stopWords)
        if (Peek().text == w) return l;
    l.push_back(Reference(true));
  }
}

// isPortKey has already made sure the text after the prefix is digits only. Even unchecked files
// stop at port 63.
uint32_t Parser::PortNumber(const std::string& key, size_t prefix) {
  std::string digits = key.substr(prefix);
  uint64_t v = std::stoull(digits);
  if (v > FxMaxPort && !unchecked) Fail("port " + digits + " out of range: ports are 0-3");
  if (v > 63) Fail("port " + digits + " out of range");
  return uint32_t(v);
}

// Every directive must use up its line, as the check at the end enforces.
void Parser::Directive(const std::string& word) {
  if (word == "version") {
    header.version = uint32_t(Value32("version"));
  } else if (word == "mirror") {
    std::string v = Peek().kind == Token::IDENT ? Next().text : "";
    if (v == "off") mirror = false;
    else if (v == "on") mirror = true;
    else Fail("mirror takes 'on' or 'off'");
  } else if (word == "unchecked") {
    unchecked = true;
  } else if (word == "flavour") {
    std::string v = Peek().kind == Token::IDENT ? Next().text : "";
    if (v == "glider") glider = true;
    else if (v == "osprey") glider = false;
    else Fail("flavour takes 'glider' or 'osprey'");
  } else if (word == "elf") {
    // Only the name is stored here. The file is opened by PcValue when a symbol is first needed.
    elfDirective = Name("the Alpha executable's file name");
    elfLine = line;
  } else if (word == "reloc") {
    while (!AtEnd()) relocs.push_back(Reference(false));
  } else if (word == "arc") {
    // cons and prod may each appear once, in either order, and each list runs until the other
    // keyword.
    RawArc a;
    a.name = Name("the arc's name");
    bool sawCons = false, sawProd = false;
    while (!AtEnd()) {
      std::string kw = Peek().kind == Token::IDENT ? Next().text : "";
      if (kw == "cons" && !sawCons) {
        sawCons = true;
        a.cons = Entries({"prod"});
      } else if (kw == "prod" && !sawProd) {
        sawProd = true;
        a.prods = Entries({"cons"});
      } else {
        Fail("expected 'cons' or 'prod' in an arc line" + Near());
      }
    }
    arcs.push_back(a);
  } else if (word == "extern") {
    // An optional imm list runs up to the first "use". Each "use" group then holds one list and,
    // after "->", an optional second list.
    RawExtern x;
    x.label = Name("the label's name");
    if (Peek().kind == Token::IDENT && Peek().text == "imm") {
      ++pos;
      while (!AtEnd() && !(Peek().kind == Token::IDENT && Peek().text == "use")) x.imm.push_back(Reference(false));
    }
    while (!AtEnd()) {
      if (!(Peek().kind == Token::IDENT && Peek().text == "use")) Fail("expected 'use' in an extern line" + Near());
      ++pos;
      std::pair<std::vector<Ref>, std::vector<Ref>> u;
      u.first = Entries({"use"});
      if (IsPunct("->")) {
        ++pos;
        u.second = Entries({"use"});
      }
      x.uses.push_back(u);
    }
    externs.push_back(x);
  } else {
    Fail("unknown directive '" + word + "'");
  }
  if (!AtEnd()) Fail("unexpected text" + Near());
}

// Records how many instructions precede the function line, so a function without first= starts at
// the next instruction.
void Parser::Function() {
  ParsedFunction f;
  f.line = line;
  f.next = instructions.size();
  // Rules out both a missing name and a key=value written where the name should be.
  if (AtEnd() || AtKey()) Fail("a function needs a name");
  f.name = Name("the function's name");
  f.fields.name = f.name;
  while (!AtEnd()) {
    if (!AtKey()) Fail("expected key=value" + Near());
    std::string key = Next().text;
    ++pos;  // '='
    if (key == "first") f.first = Reference(false);
    else if (key == "pc") f.pc = Pc();
    else if (key == "localpc") f.localpc = Pc();
    else if (key == "stub") f.fields.stubID = Value32(key);
    else if (key == "native") f.fields.isNativeEntry = Value32(key);
    else if (key == "main") f.fields.isMain = Value32(key);
    else Fail("unknown function field '" + key + "'");
  }
  functions.push_back(f);
}

void Parser::Instruction(const std::string& label) {
  ParsedInstruction in;
  in.line = line;
  in.label = label;
  const Token& op = Next();
  if (op.kind == Token::IDENT) {
    // An opcode given by name must be in the tables. A raw number may be any 32-bit value and is
    // marked unknown when it is past the table.
    int32_t n = IsaTables::Lookup(op.text);
    if (n < 0) Fail("unknown opcode '" + op.text + "'");
    in.opcode = uint32_t(n);
  } else if (op.kind == Token::NUMBER) {
    if (op.number > UINT32_MAX) Fail("opcode number " + op.text + " does not fit in 32 bits");
    in.opcode = uint32_t(op.number);
  } else {
    Fail("expected an opcode");
  }
  in.known = in.opcode < IsaTables::RowCount;
  // One token opcode anywhere switches glider on for the whole program, because Build computes
  // every default port count only after all lines are parsed.
  if (in.known && IsaTables::Row(in.opcode).token) glider = true;
  // Positional input ports, then optional outputs after "->".
  size_t port = 0;
  // Positional input lists fill ports 0, 1, 2 in order: "Add i0, i1" gives ins[0] = [i0] and
  // ins[1] = [i1]. A trailing comma is accepted.
  if (!AtEnd() && !AtKey() && !IsPunct("->")) {
    for (;;) {
      // The port is checked before the list is grown, so a fifth positional input fails in checked
      // files.
      if (port > FxMaxPort && !unchecked) Fail("input port " + std::to_string(port) + " out of range: ports are 0-3");
      in.ins.resize(port + 1);
      in.ins[port] = PortList();
      ++port;
      if (!IsPunct(",")) break;
      ++pos;
      if (AtEnd() || AtKey() || IsPunct("->")) break;  // a trailing comma
    }
  }
  if (IsPunct("->")) {
    ++pos;
    for (size_t o = 0;; ++o) {
      if (o > FxMaxPort && !unchecked) Fail("output port " + std::to_string(o) + " out of range: ports are 0-3");
      in.outs.resize(o + 1);
      in.outs[o] = PortList();
      if (!IsPunct(",")) break;
      ++pos;
    }
  }
  FxInstructionEntry& f = in.fields;
  while (!AtEnd()) {
    if (!AtKey()) Fail("expected key=value" + Near());
    std::string key = Next().text;
    ++pos;  // '='
    // True only for the prefix followed by at least one digit, so "in2" is a port key while "ins"
    // falls through to the count field.
    auto isPortKey = [&](const char* p) {
      size_t n = std::strlen(p);
      return key.size() > n && key.compare(0, n, p) == 0 &&
             key.find_first_not_of("0123456789", n) == std::string::npos;
    };
    if (isPortKey("in")) {
      uint32_t k = PortNumber(key, 2);
      // inN= adds to whatever the positional list already holds for port N, rather than replacing
      // it.
      if (in.ins.size() <= k) in.ins.resize(k + 1);
      std::vector<Ref> l = PortList();
      in.ins[k].insert(in.ins[k].end(), l.begin(), l.end());
    } else if (isPortKey("out")) {
      uint32_t k = PortNumber(key, 3);
      if (in.outs.size() <= k) in.outs.resize(k + 1);
      std::vector<Ref> l = PortList();
      in.outs[k].insert(in.outs[k].end(), l.begin(), l.end());
    } else if (key == "ins" || key == "outs") {
      // Explicit port counts range from 0 to FxMaxPort + 1, or up to 64 in unchecked files.
      int v = int(SignedNumber(key.c_str(), 0, unchecked ? 64 : FxMaxPort + 1));
      (key == "ins" ? in.insCount : in.outsCount) = v;
    } else if (key == "imm") f.immediate = Value64(key);
    else if (key == "pc") in.pc = Pc();
    else if (key == "reg") f.regNum = Value32(key);
    else if (key == "extra") f.extraInstructions = Value32(key);
    else if (key == "tadv") f.threadAdvanceAmount = Value32(key);
    else if (key == "wadv") f.waveAdvanceAmount = Value32(key);
    else if (key == "stub") f.stubID = Value32(key);
    else if (key == "localstub") f.isForLocalStub = Value32(key);
    else if (key == "zerostore") f.isZeroStore = Value32(key);
    else if (key == "azero") f.inAisZero = Value32(key);
    else if (key == "bzero") f.inBisZero = Value32(key);
    else if (key == "outazero") f.outAisZero = Value32(key);
    else if (key == "report") f.reportValue = Value32(key);
    else if (key == "pinned") f.isPinned = Value32(key);
    else if (key == "pinrow") f.pinRow = Value32(key);
    else if (key == "pincol") f.pinColumn = Value32(key);
    else if (key == "fcall") f.isForFunctionCall = Value32(key);
    else if (key == "line") {
      f.lineno = Value32(key);
      in.lineSet = true;
    } else if (key == "laststore") f.lastStoreSequenceNumber = Value32(key);
    else if (key == "latency") f.latencyType = uint32_t(Value32(key));
    else if (key == "id") {
      f.id = Value32(key);
      in.idSet = true;
    } else if (key == "link") {
      // link takes four comma-separated values: prev, cur, next and orbit size.
      f.linkPrev = Value32("link");
      Expect(",");
      f.linkCur = Value32("link");
      Expect(",");
      f.linkNext = Value32("link");
      Expect(",");
      f.orbitSize = uint32_t(Value32("link"));
    } else {
      Fail("unknown instruction field '" + key + "'");
    }
  }
  if (!in.lineSet) f.lineno = line;
  // The label is registered only after the line parses. Its value is the instruction's index,
  // which @N also uses.
  if (!label.empty()) {
    auto it = labelLines.find(label);
    if (it != labelLines.end())
      Fail("label '" + label + "' defined twice (first on line " + std::to_string(it->second) + ")");
    labels[label] = int(instructions.size());
    labelLines[label] = line;
  }
  instructions.push_back(in);
}

// Parses line by line, then resolves everything in Build, so references may point forward. A line
// beginning "name:" is labelled. "function" and the directive words count as keywords only on
// unlabelled lines; every other line is an instruction.
FxProgram Parser::Run(const std::string& text) {
  std::istringstream in(text);
  std::string l;
  line = 0;
  while (std::getline(in, l)) {
    ++line;
    toks = Lex(l, file, line);
    pos = 0;
    if (AtEnd()) continue;
    std::string label;
    if (Peek().kind == Token::IDENT && IsPunct(":", 1)) {
      label = Next().text;
      ++pos;
      if (AtEnd()) Fail("label '" + label + "' has no instruction on its line");
    }
    if (Peek().kind == Token::IDENT && label.empty()) {
      const std::string& w = Peek().text;
      if (w == "function") {
        ++pos;
        Function();
        continue;
      }
      if (w == "version" || w == "mirror" || w == "unchecked" || w == "flavour" || w == "elf" || w == "reloc" ||
          w == "arc" || w == "extern") {
        ++pos;
        Directive(w);
        continue;
      }
    }
    Instruction(label);
  }
  return Build();
}

// A label must always exist. A number is range-checked only when mustExist is set and the file is
// checked. Otherwise @N is returned as written, even when negative.
int32_t Parser::Resolve(const Ref& r, bool mustExist, const char* role) const {
  if (!r.label.empty()) {
    auto it = labels.find(r.label);
    if (it == labels.end()) throw FxError(file, r.line, "undefined label '" + r.label + "'");
    return it->second;
  }
  if (mustExist && !unchecked && (r.number < 0 || r.number >= int64_t(instructions.size())))
    throw FxError(file, r.line,
                  std::string("no instruction @") + std::to_string(r.number) + " for " + role + " (the program has " +
                      std::to_string(instructions.size()) + ")");
  return int32_t(r.number);
}

// An unset pc is 0 and a numeric pc is used as written. A symbolic pc opens the executable once:
// the path given by the caller wins over the elf directive, and a relative directive path is taken
// from the text's folder, so "prog" in dir/t.fxs becomes dir/prog.
uint64_t Parser::PcValue(const PcExpr& e) {
  if (!e.set) return 0;
  if (e.symbol.empty()) return e.value;
  if (!elf) {
    std::string path = elfOverride;
    if (path.empty() && !elfDirective.empty()) {
      path = elfDirective;
      size_t slash = file.rfind('/');
      if (path[0] != '/' && slash != std::string::npos) path = file.substr(0, slash + 1) + path;
    }
    if (path.empty())
      throw FxError(file, e.line,
                    "pc '" + e.symbol + "' needs an Alpha executable: give fxas -e FILE or an elf directive");
    try {
      elf = std::make_unique<AlphaElfSymbols>(path);
    } catch (const FxError& err) {
      // Open and format errors are reported at the elf directive's line when the directive
      // supplied the path, otherwise at the pc's line.
      throw FxError(file, elfOverride.empty() ? elfLine : e.line, err.what());
    }
  }
  uint64_t v;
  if (!elf->Find(e.symbol, &v)) throw FxError(file, e.line, "symbol '" + e.symbol + "' is not in the Alpha executable");
  // The addition wraps, so 0x120001230 + (2^64 - 16) gives 0x120001220.
  return v + e.value;
}

FxArcList Parser::ResolveEnds(const std::vector<Ref>& refs) const {
  FxArcList l;
  // Arc ends use mustExist false, so an out-of-range @N is kept as written.
  for (const Ref& r : refs) l.push_back({Resolve(r, false, "an arc"), r.port});
  return l;
}

// Steps in order: the header lists, the functions, port counts and their growth, resolution of
// written entries, port checks, then the input and output lists with mirrored entries added.
FxProgram Parser::Build() {
  FxProgram p;
  p.version = header.version;
  for (const Ref& r : relocs) p.immRelocations.push_back(Resolve(r, false, "a relocation"));
  for (const RawArc& a : arcs) p.sharedArcs.push_back({a.name, ResolveEnds(a.cons), ResolveEnds(a.prods)});
  for (const RawExtern& x : externs) {
    FxExternLabel e;
    e.label = x.label;
    for (const Ref& r : x.imm) e.immediateUses.push_back(Resolve(r, false, "an immediate use"));
    for (const auto& u : x.uses) e.arcUses.push_back({ResolveEnds(u.first), ResolveEnds(u.second)});
    p.externLabels.push_back(e);
  }

  const int n = int(instructions.size());
  for (const ParsedFunction& f : functions) {
    FxFunctionEntry e = f.fields;
    if (f.first) {
      e.firstInstruction = Resolve(*f.first, true, "a function's first instruction");
    } else {
      if (f.next >= instructions.size())
        throw FxError(file, f.line, "function '" + f.name + "' has no instruction after it; give first=");
      e.firstInstruction = int32_t(f.next);
    }
    e.pc = PcValue(f.pc);
    e.localInvocationPC = PcValue(f.localpc);
    p.functions.push_back(e);
  }

  // Port counts: the class's, or what the text says.
  std::vector<int> insCount(n), outsCount(n);
  for (int k = 0; k < n; ++k) {
    const ParsedInstruction& in = instructions[k];
    // The code passes 0 to DefaultPorts for the input count and 2 for the output count. It returns
    // -1 for opcodes outside the tables.
    int dIn = FxAssembler::DefaultPorts(in.opcode, glider, 0);
    int dOut = FxAssembler::DefaultPorts(in.opcode, glider, 2);
    // An explicit ins= count wins, then the table's count, then the number of positional input
    // ports written.
    insCount[k] = in.insCount >= 0 ? in.insCount : dIn >= 0 ? dIn : int(in.ins.size());
    outsCount[k] = in.outsCount >= 0 ? in.outsCount : dOut >= 0 ? dOut : int(in.outs.size());
  }
  // An instruction whose opcode is no opcode takes as many ports as are used.
  auto grow = [&](int k, bool input, uint32_t port) {
    const ParsedInstruction& in = instructions[k];
    bool unknown = !in.known;
    int& c = input ? insCount[k] : outsCount[k];
    if ((unknown && (input ? in.insCount : in.outsCount) < 0) || unchecked)
      c = std::max(c, int(port) + 1);
  };
  auto opName = [&](int k) {
    const ParsedInstruction& in = instructions[k];
    return in.known ? std::string(IsaTables::Row(in.opcode).name) : "opcode " + std::to_string(in.opcode);
  };
  std::vector<std::vector<std::vector<std::pair<FxArcEnd, bool>>>> ins(n), outs(n);  // entry, written
  for (int k = 0; k < n; ++k) {
    const ParsedInstruction& in = instructions[k];
    for (size_t i = 0; i < in.ins.size(); ++i)
      if (!in.ins[i].empty()) grow(k, true, uint32_t(i));
    for (size_t o = 0; o < in.outs.size(); ++o)
      if (!in.outs[o].empty()) grow(k, false, uint32_t(o));
  }
  // Resolve the written entries and check their ports.
  struct Edge {
    int from;  // instruction whose list holds the entry
    uint32_t fromPort;
    FxArcEnd end;
    int line;
  };
  std::vector<Edge> writtenIn, writtenOut;
  for (int k = 0; k < n; ++k) {
    const ParsedInstruction& in = instructions[k];
    for (size_t i = 0; i < in.ins.size(); ++i)
      for (const Ref& r : in.ins[i]) writtenIn.push_back({k, uint32_t(i), {Resolve(r, true, "a producer"), r.port}, r.line});
    for (size_t o = 0; o < in.outs.size(); ++o)
      for (const Ref& r : in.outs[o])
        writtenOut.push_back({k, uint32_t(o), {Resolve(r, true, "a consumer"), r.port}, r.line});
  }
  // A producer entry "a.1" in b's input will be mirrored into a's output 1, so a's output count is
  // grown to cover it where growth is allowed.
  if (mirror) {  // the entries that will be mirrored need their ports
    for (const Edge& e : writtenIn)
      if (e.end.inst >= 0 && e.end.inst < n) grow(e.end.inst, false, e.end.port);
    for (const Edge& e : writtenOut)
      if (e.end.inst >= 0 && e.end.inst < n) grow(e.end.inst, true, e.end.port);
  }
  // Each written entry is checked on both ends: the port of the list it sits in, and the port it
  // names on the other instruction.
  if (!unchecked) {
    auto plural = [](int c, const char* w) { return std::to_string(c) + " " + w + (c == 1 ? "" : "s"); };
    for (const Edge& e : writtenIn) {
      if (int(e.fromPort) >= insCount[e.from])
        throw FxError(file, e.line,
                      "input port " + std::to_string(e.fromPort) + " out of range for " + opName(e.from) + " (" +
                          plural(insCount[e.from], "input") + ")");
      if (int(e.end.port) >= outsCount[e.end.inst])
        throw FxError(file, e.line,
                      "output " + std::to_string(e.end.port) + " of instruction " + std::to_string(e.end.inst) +
                          " out of range: " + opName(e.end.inst) + " has " + plural(outsCount[e.end.inst], "output"));
    }
    for (const Edge& e : writtenOut) {
      if (int(e.fromPort) >= outsCount[e.from])
        throw FxError(file, e.line,
                      "output port " + std::to_string(e.fromPort) + " out of range for " + opName(e.from) + " (" +
                          plural(outsCount[e.from], "output") + ")");
      if (int(e.end.port) >= insCount[e.end.inst])
        throw FxError(file, e.line,
                      "input " + std::to_string(e.end.port) + " of instruction " + std::to_string(e.end.inst) +
                          " out of range: " + opName(e.end.inst) + " has " + plural(insCount[e.end.inst], "input"));
    }
  }

  // The lists: written entries first, then the mirrored ones that no written
  // entry already stands for.
  std::vector<std::vector<FxArcList>> inLists(n), outLists(n);
  // Marks which written entries have already been matched by an entry the other side wrote.
  std::vector<std::vector<std::vector<bool>>> inClaimed(n), outClaimed(n);
  for (int k = 0; k < n; ++k) {
    // Lists start at the port counts. ensure can lengthen them for ports that counts do not cover.
    inLists[k].resize(insCount[k]);
    outLists[k].resize(outsCount[k]);
  }
  auto ensure = [](std::vector<FxArcList>& lists, uint32_t port) {
    if (lists.size() <= port) lists.resize(port + 1);
  };
  for (const Edge& e : writtenIn) {
    ensure(inLists[e.from], e.fromPort);
    inLists[e.from][e.fromPort].push_back(e.end);
  }
  for (const Edge& e : writtenOut) {
    ensure(outLists[e.from], e.fromPort);
    outLists[e.from][e.fromPort].push_back(e.end);
  }
  if (mirror) {
    for (int k = 0; k < n; ++k) {
      inClaimed[k].resize(inLists[k].size());
      for (size_t i = 0; i < inLists[k].size(); ++i) inClaimed[k][i].assign(inLists[k][i].size(), false);
      outClaimed[k].resize(outLists[k].size());
      for (size_t o = 0; o < outLists[k].size(); ++o) outClaimed[k][o].assign(outLists[k][o].size(), false);
    }
    std::vector<std::vector<FxArcList>> addIn(n), addOut(n);
    // If the other side already wrote the same end at that port and it is still unclaimed, that
    // entry is claimed and nothing is added. Otherwise the end is queued. For example, if b writes
    // a.0 twice in input 0 and a writes b once in output 0, a's output 0 gets one extra b.0.
    auto addTo = [&](std::vector<FxArcList>& lists, std::vector<std::vector<bool>>& claimed,
                     std::vector<FxArcList>& extra, uint32_t port, FxArcEnd end) {
      if (port < lists.size())
        for (size_t j = 0; j < lists[port].size(); ++j)
          if (!claimed[port][j] && lists[port][j] == end) {
            claimed[port][j] = true;
            return;
          }
      ensure(extra, port);
      extra[port].push_back(end);
    };
    // In instruction order of the side that wrote the entry.
    for (const Edge& e : writtenIn)
      if (e.end.inst >= 0 && e.end.inst < n)
        addTo(outLists[e.end.inst], outClaimed[e.end.inst], addOut[e.end.inst], e.end.port, {e.from, e.fromPort});
    for (const Edge& e : writtenOut)
      if (e.end.inst >= 0 && e.end.inst < n)
        addTo(inLists[e.end.inst], inClaimed[e.end.inst], addIn[e.end.inst], e.end.port, {e.from, e.fromPort});
    // Queued mirror entries go after the written ones, keeping the instruction order of the side
    // that wrote them.
    for (int k = 0; k < n; ++k) {
      for (size_t i = 0; i < addIn[k].size(); ++i) {
        ensure(inLists[k], uint32_t(i));
        inLists[k][i].insert(inLists[k][i].end(), addIn[k][i].begin(), addIn[k][i].end());
      }
      for (size_t o = 0; o < addOut[k].size(); ++o) {
        ensure(outLists[k], uint32_t(o));
        outLists[k][o].insert(outLists[k][o].end(), addOut[k][o].begin(), addOut[k][o].end());
      }
    }
  }

  for (int k = 0; k < n; ++k) {
    ParsedInstruction& in = instructions[k];
    FxInstructionEntry e = in.fields;
    e.opcode = in.opcode;
    // Without id=, the id is the instruction's index.
    if (!in.idSet) e.id = k;
    e.pc = PcValue(in.pc);
    e.inputs = inLists[k];
    e.outputs = outLists[k];
    p.instructions.push_back(e);
  }
  return p;
}

}  // namespace

// -1 tells Build to fall back on the ports the text writes.
int FxAssembler::DefaultPorts(uint32_t op, bool glider, int which) {
  if (op >= IsaTables::RowCount) return -1;
  return int(IsaTables::Ports(op, glider, which));
}

// Applies the same token-row rule that makes Instruction switch glider on.
bool FxAssembler::UsesGlider(const FxProgram& p) {
  for (const FxInstructionEntry& i : p.instructions)
    if (i.opcode < IsaTables::RowCount && IsaTables::Row(i.opcode).token) return true;
  return false;
}

// With an empty elfPath, symbolic pcs need an elf directive in the text.
FxProgram FxAssembler::Assemble(const std::string& text, const std::string& file, const std::string& elfPath) {
  Parser parser(file, elfPath);
  return parser.Run(text);
}

// The path is also used in error messages and as the base folder for a relative elf directive.
FxProgram FxAssembler::AssembleFile(const std::string& path, const std::string& elfPath) {
  std::ifstream in(path);
  if (!in) throw FxError(path, 0, "cannot open");
  std::stringstream ss;
  ss << in.rdbuf();
  return Assemble(ss.str(), path, elfPath);
}
