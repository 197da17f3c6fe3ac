// The definitions of Layout.h. Which processing element each instruction of
// an application is placed on.
#include "Trellis/Placement/Layout.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Trellis/Placement/LayoutChange.h"
#include "Util/Assert.h"
#include "Util/File.h"
#include "Util/SimOutput.h"

namespace {

// The largest instruction id a layout file may name: the layout gets an
// entry for every id up to it.
const long kMaxLayoutId = (1L << 24) - 1;

// The fields are long so that sscanf can take negative or oversized numbers. ReadLayoutLines then
// range-checks them before they are cast to int and uint32_t.
struct LayoutLine {
  long id = 0;
  char kind = 0;
  long column = 0;
  long row = 0;
};

// Whether the text from position from on is white space alone.
bool OnlyWhiteSpace(const std::string& text, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Scans one line of the layout file, "%d -> %c (%d,%d)\n" (blanks and the
// line feed match any run of white space). False unless the whole line is
// of that form.
bool ScanLayoutLine(const std::string& text, LayoutLine& line) {
  // %n does not count toward the return of 4, and end stays -1 if scanning stopped before it. Both
  // tests are needed to know where the match ended.
  int end = -1;
  if (std::sscanf(text.c_str(), "%ld -> %c (%ld,%ld)%n", &line.id, &line.kind, &line.column, &line.row, &end) != 4 ||
      end < 0)
    return false;
  // Any text after the closing parenthesis other than white space rejects the line, e.g. "3 -> p
  // (1,2) x".
  return OnlyWhiteSpace(text, static_cast<size_t>(end));
}

// Reads the layout file line by line (a last line without a line feed
// included), checks each line's form and hands it to visit.
template <typename Visit>
void ReadLayoutLines(const std::string& name, Visit visit) {
  // The file is opened with false, and a failed open ends the run here with a message naming the
  // file.
  File f(false);
  if (f.Open(name, File::READ_FLAGS) != File::SUCCESS)
    SIM_CRASH("Layout: Cannot open input file %s\n", name.c_str());
  std::string text;
  // Blank lines are counted too, so the line number in a message matches the line in the file.
  for (int lineNumber = 1;; ++lineNumber) {
    const File::FileStatus status = f.Read(text, '\n');
    if (status == File::ERROR) SIM_CRASH("Layout: Unsuccessful node line read\n");
    // END_OF_FILE with text still in hand is a last line without a line feed; it is scanned before
    // the loop stops.
    if (status == File::END_OF_FILE && text.empty()) break;
    // A line of white space alone (a blank line, the empty last line an
    // editor adds) holds no assignment; the format's scan skips it.
    if (OnlyWhiteSpace(text)) {
      if (status == File::END_OF_FILE) break;
      continue;
    }
    LayoutLine line;
    if (!ScanLayoutLine(text, line))
      SIM_CRASH("Layout: %s line %d is not of the form \"<id> -> p (<column>,<row>)\": %s", name.c_str(),
                lineNumber, text.c_str());
    // Capping the id keeps Reset(largest + 1) within int and limits the vectors to 2^24 entries.
    if (line.id < 0 || line.id > kMaxLayoutId)
      SIM_CRASH("Layout: %s line %d names instruction id %ld (ids run from 0 to %ld)", name.c_str(), lineNumber,
                line.id, kMaxLayoutId);
    // The bound makes the later casts to uint32_t in ReadFromFile exact; whether the PE lies
    // inside the grid is left to the caller.
    if (line.column < 0 || line.row < 0 || line.column > long(UINT32_MAX) || line.row > long(UINT32_MAX))
      SIM_CRASH("Layout: %s line %d names the processing element (%ld,%ld), not a grid position", name.c_str(),
                lineNumber, line.column, line.row);
    visit(line);
    if (status == File::END_OF_FILE) break;
  }
  f.Close();
}

}  // namespace

Layout::Layout(PlacementSimulator* simulator) : geometry(simulator->PlacementGrid()), assignedCount(0) {}

Layout::Layout(const PlacementGeometry& g) : geometry(g), assignedCount(0) {}

void Layout::Reset(int n) {
  TRELLIS_ASSERT(n >= 0);
  assigned.resize(static_cast<size_t>(n), false);
  assignment.resize(static_cast<size_t>(n), Location());
  // The count restarts at 0 even though resize keeps the entries already in the vectors below n.
  assignedCount = 0;
}

int Layout::SizeOfVectors() const {
  TRELLIS_ASSERT(assigned.size() == assignment.size());
  return static_cast<int>(assigned.size());
}

bool Layout::IndexInBounds(int i) const { return i >= 0 && i < SizeOfVectors(); }

// An id outside the vectors simply reads as unassigned, unlike Pe, which asserts.
bool Layout::IsAssigned(int id) const { return IndexInBounds(id) && assigned[static_cast<size_t>(id)]; }

void Layout::Assign(int id, const Location& pe) {
  TRELLIS_ASSERT(IndexInBounds(id));
  // The count goes up only on an id's first assignment, so assigning the same id again does not
  // count it twice.
  if (!assigned[static_cast<size_t>(id)]) ++assignedCount;
  assigned[static_cast<size_t>(id)] = true;
  assignment[static_cast<size_t>(id)] = pe;
}

void Layout::Unassign(int id) {
  TRELLIS_ASSERT(IndexInBounds(id));
  assigned[static_cast<size_t>(id)] = false;
  assignment[static_cast<size_t>(id)] = Location();
}

Location Layout::Pe(int id) const {
  TRELLIS_ASSERT(IndexInBounds(id));
  TRELLIS_ASSERT(assigned[static_cast<size_t>(id)]);
  return assignment[static_cast<size_t>(id)];
}

Location Layout::Domain(int id) const { return Pe2Domain(Pe(id)); }

Location Layout::Cluster(int id) const { return Domain2Cluster(Domain(id)); }

Location Layout::Pe2Domain(const Location& pe) const {
  // Example with domainColumns 4 and domainRows 2: PE (9,3) lies in domain (2,1).
  return Location(pe.column / geometry.domainColumns, pe.row / geometry.domainRows);
}

Location Layout::Pe2Cluster(const Location& pe) const { return Domain2Cluster(Pe2Domain(pe)); }

Location Layout::Domain2Cluster(const Location& domain) const {
  return Location(domain.column / geometry.clusterColumns, domain.row / geometry.clusterRows);
}

bool Layout::SameDomain(int id1, int id2) const { return Domain(id1) == Domain(id2); }

bool Layout::SamePe(int id1, int id2) const { return Pe(id1) == Pe(id2); }

Location Layout::NextDomain(const Location& d) const {
  const uint32_t column = (d.column + 1) % geometry.DomainGridColumns();
  // The walk over the domain grid is row by row: the row moves only when the column wraps. With 3
  // × 2 domains, (2,1) is followed by (0,0).
  const uint32_t row = column != 0 ? d.row : (d.row + 1) % geometry.DomainGridRows();
  return Location(column, row);
}

Location Layout::FirstPeInDomain(const Location& domain) const {
  return Location(geometry.domainColumns * domain.column, geometry.domainRows * domain.row);
}

Location Layout::NextPe(const Location& pe) const {
  const uint32_t dR = geometry.domainRows;
  const uint32_t dC = geometry.domainColumns;
  // These are the PE's column and row inside its domain.
  const uint32_t lr = pe.row % dR;
  const uint32_t lc = pe.column % dC;
  const Location d = Pe2Domain(pe);
  // NextPe moves along the domain's row, then to the start of the domain's next row, then to the
  // first PE of the next domain. With 2 × 2 domains, PE (3,0) in domain (1,0) is followed by
  // (2,1).
  if (lc + 1 < dC) return Location(dC * d.column + lc + 1, dR * d.row + lr);
  if (lr + 1 < dR) return Location(dC * d.column, dR * d.row + lr + 1);
  return FirstPeInDomain(NextDomain(d));
}

Location Layout::NextPeInDomain(const Location& pe, const Location& domain) const {
  // A PE outside the given domain restarts at that domain's first PE. From the domain's last PE,
  // NextPe carries on into the next domain.
  if (Pe2Domain(pe) == domain) return NextPe(pe);
  return FirstPeInDomain(domain);
}

void Layout::SwapInstrs(int id1, int id2) {
  TRELLIS_ASSERT(IndexInBounds(id1));
  TRELLIS_ASSERT(IndexInBounds(id2));
  // Only the PEs of the two ids are exchanged; which ids are assigned, and the count, stay the
  // same.
  if (!IsAssigned(id1) || !IsAssigned(id2)) SIM_CRASH("Layout: Cannot swap instrs");
  const Location p = assignment[static_cast<size_t>(id1)];
  assignment[static_cast<size_t>(id1)] = assignment[static_cast<size_t>(id2)];
  assignment[static_cast<size_t>(id2)] = p;
}

void Layout::MoveInstr(int id, const Location& pe) {
  TRELLIS_ASSERT(IndexInBounds(id));
  // Assign adds to the count if the id was unassigned, so a move can also place a new id.
  Assign(id, pe);
}

void Layout::MakeChange(const LayoutChange& change) {
  // Only swaps and moves are accepted; any other kind of change ends the run.
  if (change.IsSwap())
    SwapInstrs(change.Instr1(), change.Instr2());
  else if (change.IsMove())
    MoveInstr(change.Instr1(), change.Pe());
  else
    SIM_CRASH("Unidentified type of LayoutChange");
}

// The count is the size of a set built by a full scan of all ids.
int Layout::NumberInstrsInPe(const Location& pe) const { return static_cast<int>(InstrsInPe(pe).size()); }

int Layout::NumberInstrsInDomain(const Location& domain) const {
  int n = 0;
  for (int id = 0; id < SizeOfVectors(); ++id)
    if (assigned[static_cast<size_t>(id)] && Domain(id) == domain) ++n;
  return n;
}

int Layout::NumberInstrsInCluster(const Location& cluster) const {
  int n = 0;
  for (int id = 0; id < SizeOfVectors(); ++id)
    if (assigned[static_cast<size_t>(id)] && Cluster(id) == cluster) ++n;
  return n;
}

std::set<int> Layout::InstrsInPe(const Location& pe) const {
  std::set<int> ids;
  for (int id = 0; id < SizeOfVectors(); ++id)
    if (assigned[static_cast<size_t>(id)] && assignment[static_cast<size_t>(id)] == pe) ids.insert(id);
  return ids;
}

std::set<int> Layout::InstrsInDomain(const Location& domain) const {
  std::set<int> ids;
  for (int id = 0; id < SizeOfVectors(); ++id)
    if (assigned[static_cast<size_t>(id)] && Domain(id) == domain) ids.insert(id);
  return ids;
}

std::set<int> Layout::InstrsInCluster(const Location& cluster) const {
  std::set<int> ids;
  for (int id = 0; id < SizeOfVectors(); ++id)
    if (assigned[static_cast<size_t>(id)] && Cluster(id) == cluster) ids.insert(id);
  return ids;
}

int Layout::NumberDomainsUsing() const {
  int n = 0;
  // Each domain scans every id, so the cost grows with the number of domains times the number of
  // ids.
  for (uint32_t c = 0; c < geometry.DomainGridColumns(); ++c)
    for (uint32_t r = 0; r < geometry.DomainGridRows(); ++r)
      if (NumberInstrsInDomain(Location(c, r)) > 0) ++n;
  return n;
}

int Layout::NumberClustersUsing() const {
  int n = 0;
  // geometry.columns and geometry.rows count clusters, matching the result of Domain2Cluster.
  for (uint32_t c = 0; c < geometry.columns; ++c)
    for (uint32_t r = 0; r < geometry.rows; ++r)
      if (NumberInstrsInCluster(Location(c, r)) > 0) ++n;
  return n;
}

void Layout::WriteToFile(const std::string& name) const {
  File f(false);
  if (f.Open(name, File::WRITE_FLAGS, File::DEFAULT_MODE) != File::SUCCESS)
    SIM_CRASH("Layout: Cannot open output file %s: %s\n", name.c_str(), std::strerror(f.Errno()));
  FILE* out = f.GetFILE();
  // The first error is the one reported.
  int error = 0;
  for (int id = 0; id < SizeOfVectors() && error == 0; ++id) {
    if (!assigned[static_cast<size_t>(id)]) continue;
    const Location& pe = assignment[static_cast<size_t>(id)];
    // The line has the same form ScanLayoutLine accepts, with kind 'p', so ReadFromFile can read a
    // written file back.
    if (std::fprintf(out, "%d -> %c (%d,%d)\n", id, 'p', int(pe.column), int(pe.row)) < 0) error = errno;
  }
  // Flushing before the close reports a write that failed in the buffer.
  if (error == 0 && std::fflush(out) != 0) error = errno;
  // An error from the close is used only when no earlier step failed.
  if (f.Close() != File::SUCCESS && error == 0) error = f.Errno();
  if (error != 0) SIM_CRASH("Layout: Cannot write output file %s: %s\n", name.c_str(), std::strerror(error));
}

void Layout::ReadFromFile(const std::string& name) {
  // The first pass only finds the largest id, so the vectors are sized before the second pass
  // assigns. With no lines at all, the layout gets one entry.
  long largest = 0;
  ReadLayoutLines(name, [&](const LayoutLine& line) {
    if (line.id > largest) largest = line.id;
  });
  Reset(static_cast<int>(largest + 1));
  ReadLayoutLines(name, [&](const LayoutLine& line) {
    // The kind is checked only in the second pass; the first pass accepts any character.
    if (line.kind != 'p') SIM_CRASH("Layout: Unrecognized type of peAssignment\n");
    Assign(static_cast<int>(line.id), Location(static_cast<uint32_t>(line.column), static_cast<uint32_t>(line.row)));
  });
}
