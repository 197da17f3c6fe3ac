// The definitions of SharingCacheLine.h. Tag-only cache lines of the sharing
// protocol and the sets they live in.
#include "Trellis/SharingCoherence/SharingCacheLine.h"

#include <algorithm>
#include <sstream>

#include "Util/Assert.h"

namespace SharingCoherence {

// ---- CacheLine -----------------------------------------------------------------------------------------

void CacheLine::ChangeState(State s) {
  // Each case asserts that s is one of the states allowed from the current state, as listed in the
  // header; the assignment at the end runs only after that check.
  switch (state) {
    case INVALID:
      TRELLIS_ASSERT(s == SHARED_READ_PENDING || s == EXCLUSIVE_WRITE_PENDING);
      break;
    case EXCLUSIVE_WRITE:
      TRELLIS_ASSERT(s == INVALID || s == INVALIDATION_PENDING || s == SHARED_READ);
      break;
    case EXCLUSIVE_WRITE_PENDING:
      TRELLIS_ASSERT(s == EXCLUSIVE_WRITE);
      break;
    case INVALIDATION_PENDING:
      TRELLIS_ASSERT(s == INVALID);
      break;
    case SHARED_READ:
      TRELLIS_ASSERT(s == INVALID || s == EXCLUSIVE_WRITE_PENDING || s == INVALIDATION_PENDING);
      break;
    case SHARED_READ_PENDING:
      TRELLIS_ASSERT(s == SHARED_READ);
      break;
    // All six enumerators have their own case, so only a state outside 0..5 reaches here, and then
    // the assertion fails.
    default:
      TRELLIS_ASSERT(state <= SHARED_READ_PENDING);
  }
  state = s;
}

const char* CacheLine::StateToString(State s) {
  switch (s) {
    case INVALID:
      return "INVALID";
    case EXCLUSIVE_WRITE:
      return "EXCLUSIVE_WRITE";
    case EXCLUSIVE_WRITE_PENDING:
      return "EXCLUSIVE_WRITE_PENDING";
    case INVALIDATION_PENDING:
      return "INVALIDATION_PENDING";
    case SHARED_READ:
      return "SHARED_READ";
    case SHARED_READ_PENDING:
      return "SHARED_READ_PENDING";
  }
  // Reached only when s matched no case, that is a value above SHARED_READ_PENDING, so the
  // assertion fails; the empty string is returned only to end the function.
  TRELLIS_ASSERT(s <= SHARED_READ_PENDING);
  return "";
}

void CacheLine::Print(std::ostream& os) const {
  // Formatting goes through a local stream, so std::hex never changes the number base of the
  // caller's os.
  std::ostringstream text;
  text << "addr=0x" << std::hex << address << " state=" << StateToString(state);
  os << text.str();
}

// ---- CacheLineSet --------------------------------------------------------------------------------------

CacheLineSet::CacheLineSet(uint32_t assoc, uint32_t anIndex) : index(anIndex), lines(assoc, assoc), lru(assoc, assoc) {
  // Thousands of sets are built at start-up: the ways are reached through
  // their first item once, not looked up again for every store.
  CacheLine* line = lines.begin();
  // For assoc 4 the order becomes 3,2,1,0; read backwards, as GetEmptyLine does, it meets way 0
  // first.
  uint32_t* order = lru.begin();
  for (uint32_t w = 0; w < assoc; w++) {
    // As if the ways had been used in order: way assoc-1 most recently.
    order[w] = assoc - 1 - w;
    // Every line knows its way, its set and the set's number from the start.
    line[w].setIndex = w;
    line[w].mySet = this;
    line[w].index = anIndex;
  }
}

CacheLineSet::CacheLineSet(const CacheLineSet& o)
    : BetterPrintable(o),
      index(o.index),
      waiters(o.waiters),
      currentWaiter(o.currentWaiter),
      lines(o.lines),
      lru(o.lru) {
  // The copied lines still point at o through mySet; AdoptLines makes them point at this set.
  AdoptLines();
}

CacheLineSet& CacheLineSet::operator=(const CacheLineSet& o) {
  if (this != &o) {
    index = o.index;
    waiters = o.waiters;
    currentWaiter = o.currentWaiter;
    lines = o.lines;
    lru = o.lru;
    // As in the copy constructor, the assigned lines are made to point at this set, not at o.
    AdoptLines();
  }
  return *this;
}

void CacheLineSet::AdoptLines() {
  for (CacheLine& l : lines) l.mySet = this;
}

void CacheLineSet::SetIndex(uint32_t i) {
  index = i;
  for (CacheLine& l : lines) l.index = i;
}

void CacheLineSet::UseWay(uint32_t way) {
  // Example: with lru 3,2,1,0 and way 1, at points at the third item and the rotation gives
  // 1,3,2,0.
  uint32_t* at = std::find(lru.begin(), lru.end(), way);
  // The way is already most recent, so nothing moves. An empty lru has begin equal to end, so it
  // falls through to the push below.
  if (at == lru.begin() && at != lru.end()) return;
  // A way not yet in the order is added as most recent; push_front asserts there is room, so lru
  // must then hold fewer than assoc ways.
  if (at == lru.end()) {
    lru.push_front(way);
    return;
  }
  // Shift the more recent ways down by one and put way in front.
  std::rotate(lru.begin(), at, at + 1);
}

CacheLine* CacheLineSet::GetEmptyLine(uint64_t) {
  // Walks the order from its back, least recently used first.
  for (WayArray<uint32_t>::reverse_iterator w = lru.rbegin(); w != lru.rend(); ++w) {
    CacheLine& l = lines[*w];
    // Any settled state qualifies, so the line returned may still hold a valid address; only
    // pending lines are passed over.
    if (l.state == CacheLine::INVALID || l.state == CacheLine::EXCLUSIVE_WRITE || l.state == CacheLine::SHARED_READ)
      return &l;
  }
  return nullptr;
}

void CacheLineSet::Use(uint64_t address) {
  CacheLine* l = GetLine(address);
  // GetLine skips INVALID lines, so an invalid line whose address matches is not promoted.
  if (l != nullptr) UseWay(l->setIndex);
}

void CacheLineSet::Reset() {
  for (CacheLine& l : lines) {
    l.SetAddress(0);
    // ForceChangeState is needed because ChangeState asserts on INVALID to INVALID and on any
    // pending state to INVALID.
    l.ForceChangeState(CacheLine::INVALID);
  }
}

bool CacheLineSet::ClaimsAddress(uint64_t address) {
  if (GetLine(address) != nullptr) return true;
  // Waiters' line addresses are compared exactly with address, as the lines' own addresses are.
  if (currentWaiter.isValid() && currentWaiter->lineAddress == address) return true;
  for (const TransactionRef& t : waiters)
    if (t->lineAddress == address) return true;
  return false;
}

void CacheLineSet::SetCurrentWaiter(const TransactionRef& w) {
  // Setting the same transaction again is allowed; only a different one while a waiter is set
  // fails.
  TRELLIS_ASSERT(!HasCurrentWaiter() || GetCurrentWaiter() == w);
  currentWaiter = w;
}

void CacheLineSet::FinishCurrentWaiter() {
  TRELLIS_ASSERT(currentWaiter.isValid());
  // A default reference is not valid, so HasCurrentWaiter is false afterwards.
  currentWaiter = TransactionRef();
}

void CacheLineSet::Print(std::ostream& os) const {
  // Prints nothing for a set with neither kind of waiter and no ways.
  if (!currentWaiter.isValid() && waiters.empty() && lines.empty()) return;
  std::ostringstream text;
  text << "Set 0x" << std::hex << index << std::dec << " currentWaiter=";
  if (currentWaiter.isValid())
    text << currentWaiter->ToString();
  else
    text << "NONE";
  text << " waiters=" << waiters.size() << "[";
  for (const TransactionRef& t : waiters) text << t->ToString() << ", ";
  text << "]\n";
  // The address printed is where the line is stored, inside the set or on the heap for sets of
  // more than four ways.
  for (const CacheLine& l : lines) text << "   [" << static_cast<const void*>(&l) << "] " << Util::ToString(l) << "\n";
  os << text.str();
}

}  // namespace SharingCoherence
