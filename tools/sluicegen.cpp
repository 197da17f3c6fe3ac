// sluicegen: turns the instruction definitions of sluice/ into the tables
// that the simulators, the factory and the assembler compile in.
//
//   sluicegen SLUICE_DIR OUTPUT_DIR
//
// Writes, in OUTPUT_DIR:
//   FxOpCodes.def        FX_OPCODE(number, name, className) for the opcodes of both programs
//   FxTokenOpCodes.def   the same for glider's token-ordered opcodes
//   FxOpCodeRows.inc     one table row per opcode: name, shared opcode, class ids, ports
//   InstructionClassNames.inc  the class names in id order
// Each file is rewritten only when its text changes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Ports {
  int v[4] = {-1, -1, -1, -1};  // explicit in, automatic in, explicit out, automatic out
  bool Set() const { return v[0] >= 0; }
};

struct Definition {
  std::string name;
  std::string share;  // empty: own list
  std::vector<std::string> classes;
  std::map<std::string, Ports> ports;  // "ports", "lit", "unord", "tok", "glider"
  std::string file;
  int line = 0;
};

struct Opcode {
  std::string name;
  int share = -1;
  std::vector<int> classes;
  Ports ports;
  Ports glider;
  bool token = false;
  std::string where;
};

std::string sluiceDir;
std::vector<std::string> classNames;  // index = id - 1
std::map<std::string, std::vector<Definition>> groupCache;
std::vector<Opcode> opcodes;
std::map<std::string, int> byName;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::vector<std::string> Words(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

Ports ParsePorts(const std::string& where, const std::string& text) {
  Ports p;
  int a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%d+%d/%d+%d%c", &a, &b, &c, &d, &tail) != 4 || a < 0 || b < 0 ||
      c < 0 || d < 0 || a + b > 4 || c + d > 4)
    Fail(where, "bad port counts '" + text + "' (want I+A/O+B, at most 4 inputs and 4 outputs)");
  p.v[0] = a;
  p.v[1] = b;
  p.v[2] = c;
  p.v[3] = d;
  return p;
}

// Reads one definition file (a group file, or the native lines of the master
// file) into definitions; directive lines of the master file are handed back.
std::vector<Definition> ReadDefinitions(const std::string& file, std::vector<std::vector<std::string>>* directives,
                                        std::vector<size_t>* directivePositions, std::vector<int>* directiveLines) {
  std::ifstream in(sluiceDir + "/" + file);
  if (!in) Fail(file, "cannot open " + sluiceDir + "/" + file);
  std::vector<Definition> defs;
  std::map<std::string, Ports> defaults;
  std::map<std::string, std::vector<std::string>> qualifiers;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    std::string where = file + ":" + std::to_string(lineno);
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "default") {
      for (size_t i = 1; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos) Fail(where, "expected key=value, got '" + w[i] + "'");
        defaults[w[i].substr(0, eq)] = ParsePorts(where, w[i].substr(eq + 1));
      }
      continue;
    }
    if (w[0] == "qualifiers") {
      if (w.size() < 3) Fail(where, "qualifiers need a name and suffixes");
      qualifiers[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
      continue;
    }
    if (directives && (w[0] == "base" || w[0] == "literal" || w[0] == "unordered" || w[0] == "token")) {
      if (w.size() != 2) Fail(where, w[0] + " takes one file name");
      directives->push_back(w);
      directivePositions->push_back(defs.size());
      directiveLines->push_back(lineno);
      continue;
    }
    if (w.size() < 2) Fail(where, "definition of '" + w[0] + "' has no class list");
    Definition d;
    d.file = file;
    d.line = lineno;
    d.ports = defaults;
    size_t i = 1;
    if (w[1][0] == '=') {
      d.share = w[1].substr(1);
      i = 2;
    } else {
      while (i < w.size() && w[i].find('=') == std::string::npos) d.classes.push_back(w[i++]);
    }
    for (; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) Fail(where, "expected key=value, got '" + w[i] + "'");
      d.ports[w[i].substr(0, eq)] = ParsePorts(where, w[i].substr(eq + 1));
    }
    size_t open = w[0].find('[');
    if (open != std::string::npos) {
      size_t close = w[0].find(']', open);
      if (close == std::string::npos) Fail(where, "unclosed qualifier family in '" + w[0] + "'");
      std::string family = w[0].substr(open + 1, close - open - 1);
      auto q = qualifiers.find(family);
      if (q == qualifiers.end()) Fail(where, "unknown qualifier family '" + family + "'");
      for (const std::string& s : q->second) {
        Definition e = d;
        e.name = w[0].substr(0, open) + s + w[0].substr(close + 1);
        defs.push_back(e);
      }
    } else {
      d.name = w[0];
      defs.push_back(d);
    }
  }
  return defs;
}

const std::vector<Definition>& Group(const std::string& file) {
  auto it = groupCache.find(file);
  if (it == groupCache.end()) it = groupCache.emplace(file, ReadDefinitions(file, nullptr, nullptr, nullptr)).first;
  return it->second;
}

int ClassId(const std::string& where, const std::string& name) {
  for (size_t i = 0; i < classNames.size(); ++i)
    if (classNames[i] == name) return int(i) + 1;
  Fail(where, "unknown instruction class '" + name + "'");
}

// form: "" base or native, "_I" literal, "_U" unordered, "_TOK" token-ordered.
void Add(const Definition& d, const std::string& form) {
  std::string where = d.file + ":" + std::to_string(d.line);
  Opcode op;
  op.name = d.name + form;
  op.where = where;
  op.token = form == "_TOK";
  if (byName.count(op.name)) Fail(where, "opcode '" + op.name + "' defined twice");
  const char* key = form == "" ? "ports" : form == "_I" ? "lit" : form == "_U" ? "unord" : "tok";
  if (!d.share.empty()) {
    std::string target = d.share + form;
    auto t = byName.find(target);
    if (t == byName.end()) Fail(where, "'" + op.name + "' shares '" + target + "', which is not defined before it");
    op.share = t->second;
    op.ports = opcodes[t->second].ports;
    op.glider = opcodes[t->second].glider;
  } else {
    for (const std::string& c : d.classes) {
      std::string name = c;
      if (form == "_U" || form == "_TOK") {
        std::string to = form == "_U" ? "UNORDERED" : "TOKEN";
        if (c == "ORDERED") name = to;
        else if (c == "ORDERED_LOAD") name = to + "_LOAD";
        else if (c == "ORDERED_STORE") name = to + "_STORE";
      }
      int id = ClassId(where, name);
      for (int have : op.classes)
        if (have == id) Fail(where, "class '" + name + "' listed twice");
      op.classes.push_back(id);
    }
    auto p = d.ports.find(key);
    if (p == d.ports.end() || !p->second.Set()) Fail(where, std::string("no ") + key + "= port counts for '" + op.name + "'");
    op.ports = p->second;
    auto g = d.ports.find("glider");
    op.glider = (form == "" && g != d.ports.end()) ? g->second : op.ports;
  }
  byName[op.name] = int(opcodes.size());
  opcodes.push_back(op);
}

void WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  if (in) {
    std::stringstream old;
    old << in.rdbuf();
    if (old.str() == text) return;
  }
  std::ofstream out(path);
  if (!out) Fail(path, "cannot write");
  out << text;
  if (!out) Fail(path, "write failed");
}

std::string ClassName(int n) {
  int root = n;
  while (opcodes[root].share >= 0) root = opcodes[root].share;
  return "_" + opcodes[root].name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sluicegen SLUICE_DIR OUTPUT_DIR\n");
    return 1;
  }
  sluiceDir = argv[1];
  std::string outDir = argv[2];

  {
    std::ifstream in(sluiceDir + "/InstructionClasses");
    if (!in) Fail("InstructionClasses", "cannot open");
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      if (w.size() != 1) Fail("InstructionClasses", "one class name per line");
      classNames.push_back(w[0]);
    }
  }

  std::vector<std::vector<std::string>> directives;
  std::vector<size_t> positions;
  std::vector<int> lines;
  std::vector<Definition> native = ReadDefinitions("Instructions", &directives, &positions, &lines);
  size_t nextNative = 0;
  bool sawToken = false;
  for (size_t k = 0; k <= directives.size(); ++k) {
    size_t upTo = k < directives.size() ? positions[k] : native.size();
    for (; nextNative < upTo; ++nextNative) {
      if (sawToken) Fail("Instructions:" + std::to_string(native[nextNative].line), "native definition after a token line");
      Add(native[nextNative], "");
    }
    if (k == directives.size()) break;
    const std::string& what = directives[k][0];
    const std::string form = what == "base" ? "" : what == "literal" ? "_I" : what == "unordered" ? "_U" : "_TOK";
    if (form == "_TOK") sawToken = true;
    else if (sawToken) Fail("Instructions:" + std::to_string(lines[k]), "only token lines may follow a token line");
    for (const Definition& d : Group(directives[k][1])) Add(d, form);
  }

  std::string defs, tokenDefs, rows, names;
  const std::string banner = "// Generated by sluicegen from sluice/; do not edit.\n";
  defs = tokenDefs = rows = names = banner;
  int ownLists = 0;
  for (size_t n = 0; n < opcodes.size(); ++n) {
    const Opcode& op = opcodes[n];
    std::string line = "FX_OPCODE(" + std::to_string(n) + ", " + op.name + ", " + ClassName(int(n)) + ")\n";
    (op.token ? tokenDefs : defs) += line;
    if (op.share < 0) ++ownLists;
    std::string ids;
    for (int c : op.classes) ids += (ids.empty() ? "" : ", ") + std::to_string(c);
    auto ports = [](const Ports& p) {
      return "{" + std::to_string(p.v[0]) + ", " + std::to_string(p.v[1]) + ", " + std::to_string(p.v[2]) + ", " +
             std::to_string(p.v[3]) + "}";
    };
    rows += "{\"" + op.name + "\", " + std::to_string(op.share) + ", " + std::to_string(op.classes.size()) + ", {" +
            ids + "}, " + ports(op.ports) + ", " + ports(op.glider) + ", " + (op.token ? "true" : "false") +
            "},  // " + std::to_string(n) + "\n";
  }
  for (const std::string& c : classNames) names += "\"" + c + "\",\n";
  WriteIfChanged(outDir + "/FxOpCodes.def", defs);
  WriteIfChanged(outDir + "/FxTokenOpCodes.def", tokenDefs);
  WriteIfChanged(outDir + "/FxOpCodeRows.inc", rows);
  WriteIfChanged(outDir + "/InstructionClassNames.inc", names);
  (void)ownLists;
  return 0;
}
