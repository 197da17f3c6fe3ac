/*
 * Produces reproducible damaged copies of reader inputs. Mutate seeds a MutationRandom from the
 * seed and case number, copies the input, and has an Editor apply one to four edits to that copy
 * in place. Every choice (which edit, where, what value) is a draw from that one generator, so the
 * same pair always yields the same edits in the same order. Binary edits flip bits, write boundary
 * values as little-endian words, nudge counts, truncate, delete and copy spans. Text edits work on
 * lines, digit runs, words and odd bytes. Each edit is described through Note in the optional log.
 */
#include "tests/Support/Mutator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testsupport {

uint64_t MutationRandom::Next() {
  // The state moves by a fixed step on every call; the steps after it only mix the output and do
  // not feed back into the state.
  state += 0x9e3779b97f4a7c15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// For n of 0, no draw is made and the state does not advance.
uint64_t MutationRandom::Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }

namespace {

std::string Hex(uint64_t v) {
  char text[24];
  // The longest output, "0x" plus 16 hex digits and the terminator, fits in 24 bytes.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The backslash is escaped too, so every "\x" in a log comes from an escape; for example, a
    // line feed prints as "\x0a".
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", c);
      out += text;
    }
  }
  return out;
}

// Values at the edges of the widths a reader converts to.
const uint64_t kWords[] = {0,          1,          2,          3,          4,          7,
                           8,          16,         0x7f,       0x80,       0xff,       0x100,
                           0x7fff,     0x8000,     0xffff,     0x10000,    0x7fffffff, 0x80000000,
                           0xfffffffe, 0xffffffff, 0xfffffff0, 0x40000000, 0x1000,     0x00ffffff};
const uint64_t kLongs[] = {0,
                           1,
                           0xffffffffull,
                           0x100000000ull,
                           0x7fffffffffffffffull,
                           0x8000000000000000ull,
                           0xffffffffffffffffull,
                           0x120000000ull,
                           0x11ff00000ull,
                           0xfffffffffffff000ull};
const unsigned char kBytes[] = {0, 1, 0x7f, 0x80, 0xff, 0xfe, 0x20, 0x0a};

// Numbers a text reader may take in and convert, around every width's edge.
const char* const kNumbers[] = {"0",
                                "1",
                                "-1",
                                "2",
                                "255",
                                "256",
                                "65536",
                                "2147483647",
                                "2147483648",
                                "-2147483648",
                                "-2147483649",
                                "4294967295",
                                "4294967296",
                                "9223372036854775807",
                                "9223372036854775808",
                                "18446744073709551615",
                                "18446744073709551616",
                                "999999999999999999999999999",
                                "1e9",
                                "0x7fffffff",
                                "00",
                                "-0",
                                "+5",
                                "3.5",
                                "",
                                "x"};

// Bytes that separate, comment, quote or fall outside ASCII.
const char kOddBytes[] = {'\0', '\t', '\r', '\v', '\f', ' ', '\n', '#', ',', '(', ')', '-',
                          '>',  '"',  '%',  '\\', '/',  ':', 'i',  '\x80', '\xff', '\xc3'};

template <typename T, size_t N>
const T& Pick(MutationRandom& r, const T (&table)[N]) {
  // The draw is over the table's own length N, so adding an entry to a table needs no other
  // change.
  return table[r.Below(N)];
}

// Applies one edit per Binary or Text call to the caller's string, which it holds by reference.
// Later edits in one mutant therefore see the results of earlier ones.
class Editor {
 public:
  Editor(std::string& data, MutationRandom& r, std::vector<std::string>* log) : data(data), r(r), log(log) {}

  void Binary() {
    // Offsets below need at least one byte, so an empty input always gets 1 to 16 random bytes
    // instead.
    if (data.empty()) {
      Insert(0, RandomBytes(1 + r.Below(16)), "insert");
      return;
    }
    switch (r.Below(10)) {
      case 0: {
        const size_t at = Offset();
        const int bit = static_cast<int>(r.Below(8));
        data[at] = static_cast<char>(data[at] ^ (1 << bit));
        Note("flip bit " + std::to_string(bit) + " at " + std::to_string(at));
        break;
      }
      case 1: {
        const size_t at = Offset();
        // One time in three the byte is fully random; otherwise it comes from the table of
        // boundary bytes.
        const unsigned char b = r.OneIn(3) ? static_cast<unsigned char>(r.Below(256)) : Pick(r, kBytes);
        data[at] = static_cast<char>(b);
        Note("byte " + Hex(b) + " at " + std::to_string(at));
        break;
      }
      case 2:
      case 3: {
        const size_t at = Aligned(4);
        uint64_t v = Pick(r, kWords);
        // One time in four the word is complemented within 32 bits; for example, 0x7f becomes
        // 0xffffff80.
        if (r.OneIn(4)) v = static_cast<uint32_t>(~v);
        Put(at, v, 4);
        break;
      }
      case 4: {
        const size_t at = Aligned(8);
        Put(at, r.OneIn(4) ? r.Next() : Pick(r, kLongs), 8);
        break;
      }
      case 5: {
        // A small step of a little-endian word, as a count or an index that is off by a few.
        const size_t at = Aligned(4);
        uint64_t v = Get(at, 4);
        const uint64_t step = 1 + r.Below(16);
        // The sum is unsigned and masked to 32 bits, so it wraps: bytes 02 00 00 00 read as 2, and
        // minus 3 writes ff ff ff ff.
        v = r.OneIn(2) ? v + step : v - step;
        Put(at, v & 0xffffffffu, 4);
        break;
      }
      case 6:
        // The new length is below the old one, so a non-empty input always loses at least its last
        // byte.
        Truncate();
        break;
      case 7:
        // Offset is below the size, so at least one byte is always deleted.
        Delete(Offset(), 32);
        break;
      case 8: {
        const size_t from = Offset();
        // substr stops at the end, so the chunk may hold fewer than the drawn 1 to 32 bytes.
        const std::string chunk = data.substr(from, 1 + r.Below(32));
        Insert(Offset(), chunk, "repeat " + std::to_string(chunk.size()) + " from " + std::to_string(from) + ",");
        break;
      }
      default: {
        if (r.OneIn(2)) {
          Insert(Offset(), RandomBytes(1 + r.Below(8)), "insert");
        } else {
          const size_t from = Offset();
          const size_t to = Offset();
          // n is capped by the bytes left after both offsets, so neither span runs past the end
          // and the size stays the same.
          const size_t n = std::min<size_t>({1 + r.Below(32), data.size() - from, data.size() - to});
          data.replace(to, n, data.substr(from, n));
          Note("copy " + std::to_string(n) + " from " + std::to_string(from) + " to " + std::to_string(to));
        }
        break;
      }
    }
  }

  void Text() {
    std::vector<std::pair<size_t, size_t>> lines = Lines();
    // Lines gives at least one line for any non-empty data, so this branch is taken only for empty
    // input.
    if (lines.empty()) {
      Insert(0, std::string(1, Pick(r, kOddBytes)), "insert");
      return;
    }
    switch (r.Below(12)) {
      case 0: {
        const auto l = lines[r.Below(lines.size())];
        // The line's length includes its line feed, so the whole line goes.
        data.erase(l.first, l.second);
        Note("delete line at " + std::to_string(l.first));
        break;
      }
      case 1: {
        const auto l = lines[r.Below(lines.size())];
        // WithNewline keeps a copied last line that has no line feed from merging into the line it
        // is inserted before.
        Insert(lines[r.Below(lines.size())].first, WithNewline(data.substr(l.first, l.second)), "copy line");
        break;
      }
      case 2: {
        const size_t a = r.Below(lines.size());
        const size_t b = r.Below(lines.size());
        // Equal picks end this edit without a change or a log entry.
        if (a == b) break;
        const auto first = lines[std::min(a, b)];
        const auto second = lines[std::max(a, b)];
        const std::string one = WithNewline(data.substr(first.first, first.second));
        const std::string two = WithNewline(data.substr(second.first, second.second));
        // The later line is replaced first, so the earlier line's offsets are still valid for the
        // second replace.
        data.replace(second.first, second.second, one);
        data.replace(first.first, first.second, two);
        Note("swap lines at " + std::to_string(first.first) + " and " + std::to_string(second.first));
        break;
      }
      case 3:
      case 4: {
        std::pair<size_t, size_t> n;
        // With no digits in the data, another edit is drawn in place of this one.
        if (!Token(true, n)) {
          Text();
          return;
        }
        const std::string old = data.substr(n.first, n.second);
        std::string value = Pick(r, kNumbers);
        if (r.OneIn(3)) {
          // Off by a few, or scaled up (wrapping, as the unsigned sum does).
          uint64_t v = static_cast<uint64_t>(std::strtoll(old.c_str(), nullptr, 10));
          if (r.OneIn(2)) {
            const uint64_t step = 1 + r.Below(3);
            // The arithmetic is unsigned and printed back as signed, so "-1" plus 2 wraps through
            // the top to give "1".
            v = r.OneIn(2) ? v + step : v - step;
          } else {
            v *= 1 + r.Below(1000);
          }
          value = std::to_string(static_cast<int64_t>(v));
        }
        data.replace(n.first, n.second, value);
        Note("number " + old + " -> " + Printable(value));
        break;
      }
      case 5: {
        std::pair<size_t, size_t> to, from;
        if (!Token(false, to) || !Token(false, from)) break;
        const std::string word = data.substr(from.first, from.second);
        // Logged before the replace, while the old word's text is still at `to`.
        Note("word " + Printable(data.substr(to.first, to.second)) + " -> " + Printable(word));
        data.replace(to.first, to.second, word);
        break;
      }
      case 6:
        // The bound is size plus one, so the byte may also land at the very end.
        Insert(r.Below(data.size() + 1), std::string(1, Pick(r, kOddBytes)), "insert");
        break;
      case 7:
        Delete(r.Below(data.size()), 8);
        break;
      case 8:
        Truncate();
        break;
      case 9: {
        const auto l = lines[r.Below(lines.size())];
        const size_t end = l.first + l.second;
        // A last line without a line feed has nothing to join and is left as it is.
        if (end == 0 || data[end - 1] != '\n') break;
        data[end - 1] = r.OneIn(2) ? ' ' : '\t';
        Note("join line at " + std::to_string(l.first));
        break;
      }
      case 10: {
        const char* const extra[] = {"\n", "   \n", "#\n", "\t\n", "\r\n"};
        // The extra line goes in front of a randomly drawn existing line.
        Insert(lines[r.Below(lines.size())].first, Pick(r, extra), "line");
        break;
      }
      default: {
        const size_t at = r.Below(data.size());
        const char c = Pick(r, kOddBytes);
        Note("byte " + Printable(std::string(1, c)) + " at " + std::to_string(at));
        data[at] = c;
        break;
      }
    }
  }

 private:
  // An offset into the data, half of the time in its first 512 bytes, where
  // most formats keep their headers and counts.
  size_t Offset() {
    // On empty data, head is 0 and Below returns 0.
    const size_t head = std::min<size_t>(data.size(), 512);
    return r.OneIn(2) ? r.Below(head) : r.Below(data.size());
  }

  // An offset for a word of `width` bytes, mostly on a multiple of it.
  size_t Aligned(size_t width) {
    size_t at = Offset();
    // Three times in four, the offset is rounded down to the width; for example, 13 becomes 12 for
    // a 4-byte word.
    if (!r.OneIn(4)) at -= at % width;
    return at;
  }

  uint64_t Get(size_t at, size_t width) const {
    uint64_t v = 0;
    // Reads little-endian and stops at the end, so a word cut short reads its missing high bytes
    // as zero.
    for (size_t i = 0; i < width && at + i < data.size(); ++i)
      v |= static_cast<uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return v;
  }

  // Writes the low `width` bytes of v at `at`, little-endian, cut at the end.
  void Put(size_t at, uint64_t v, size_t width) {
    // Writing stops at the end, so the size never grows; the log still shows the full value.
    for (size_t i = 0; i < width && at + i < data.size(); ++i) data[at + i] = static_cast<char>(v >> (8 * i));
    Note("word" + std::to_string(8 * width) + " " + Hex(v) + " at " + std::to_string(at));
  }

  void Truncate() {
    const size_t at = r.Below(data.size());
    data.resize(at);
    Note("truncate to " + std::to_string(at));
  }

  // Deletes 1 to `most` bytes from `at` (fewer at the end).
  void Delete(size_t at, size_t most) {
    // at must be below the size; n then runs from 1 up to the bytes that remain.
    const size_t n = std::min<size_t>(1 + r.Below(most), data.size() - at);
    data.erase(at, n);
    Note("delete " + std::to_string(n) + " at " + std::to_string(at));
  }

  void Insert(size_t at, const std::string& bytes, const std::string& what) {
    // Offsets past the end are clamped, so the bytes are appended.
    at = std::min(at, data.size());
    data.insert(at, bytes);
    Note(what + " " + Printable(bytes) + " at " + std::to_string(at));
  }

  std::string RandomBytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(r.Below(256));
    return s;
  }

  // Lines as (start, length), the line feed included.
  std::vector<std::pair<size_t, size_t>> Lines() const {
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (start < data.size()) {
      size_t end = data.find('\n', start);
      end = end == std::string::npos ? data.size() : end + 1;
      lines.emplace_back(start, end - start);
      start = end;
    }
    return lines;
  }

  static std::string WithNewline(std::string s) {
    if (s.empty() || s.back() != '\n') s += '\n';
    return s;
  }

  // A random word (a run of characters other than white space) or, with
  // `number`, a random run of digits with its sign; false when none exists.
  bool Token(bool number, std::pair<size_t, size_t>& out) {
    std::vector<std::pair<size_t, size_t>> found;
    size_t i = 0;
    while (i < data.size()) {
      const unsigned char c = static_cast<unsigned char>(data[i]);
      // The casts to unsigned char keep bytes above 0x7f valid arguments for the character
      // functions.
      const bool in = number ? std::isdigit(c) != 0 : std::isspace(c) == 0;
      if (!in) {
        ++i;
        continue;
      }
      size_t start = i;
      while (i < data.size()) {
        const unsigned char d = static_cast<unsigned char>(data[i]);
        if (number ? std::isdigit(d) == 0 : std::isspace(d) != 0) break;
        ++i;
      }
      // Only a '-' directly before the digits joins the token; '+' and decimal points do not. In
      // "a -12 b", the only number is "-12".
      if (number && start > 0 && data[start - 1] == '-') --start;
      found.emplace_back(start, i - start);
    }
    // Leaves out untouched when nothing is found.
    if (found.empty()) return false;
    out = found[r.Below(found.size())];
    return true;
  }

  void Note(const std::string& what) {
    if (log != nullptr) log->push_back(what);
  }

  std::string& data;
  MutationRandom& r;
  std::vector<std::string>* log;
};

}  // namespace

// The input is copied, so the caller's string is never changed.
std::string Mutator::Mutate(const std::string& input, Kind kind, uint64_t seed, uint64_t index,
                            std::vector<std::string>* log) {
  // Combines seed and case number into the starting state; index + 1 keeps case 0 from multiplying
  // the step term to zero.
  MutationRandom r(seed * 0x100000001b3ull ^ (index + 1) * 0x9e3779b97f4a7c15ull);
  std::string data = input;
  Editor editor(data, r, log);
  // The edit count is the first draw, so it is fixed by the pair before any edit runs.
  const uint64_t edits = 1 + r.Below(4);
  for (uint64_t i = 0; i < edits; ++i) {
    if (kind == BINARY)
      editor.Binary();
    else
      editor.Text();
  }
  return data;
}

}  // namespace testsupport
