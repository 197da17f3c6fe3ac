// The definitions of StripableLocation.h. A cursor over the processing
// elements of a clustered grid.
#include "Trellis/Dataflow/StripableLocation.h"

#include <cstdio>

#include "Util/Assert.h"
#include "Util/SimOutput.h"

StripableLocation::StripableLocation()
    : deltaH(1), virtNumber(0), substrate(nullptr), virtDegree(1), doSnake(false) {}

StripableLocation::StripableLocation(uint32_t degree, const StripeGeometry* s, bool snake, const std::string& st)
    : deltaH(1), virtNumber(0), substrate(s), virtDegree(degree), doSnake(snake), style(st) {
  TRELLIS_ASSERT(virtDegree >= 1);
}

// Changes the digit only when advance is set, but any digit that sits at 0 reports a carry even if
// it was not advanced, so a frozen level passes every step on. With size 4, digit 3 becomes 0 and
// carries.
bool StripableLocation::Step(uint32_t& digit, uint32_t size, bool advance) {
  if (advance) digit = (digit + 1) % size;
  return digit == 0;
}

void StripableLocation::RowStep(bool advCluster) {
  if (advCluster) cluster.row = (cluster.row + 1) % substrate->SubstrateRows();
}

void StripableLocation::ClusterStep(bool advCluster) {
  const uint32_t columns = substrate->SubstrateColumns();
  // In snake order, a cluster at the row's last (or first) column turns deltaH and moves to the
  // next row instead of moving its column. The turn happens even when advCluster is false. With 3
  // columns, the walk goes 0, 1, 2, then the next row at 2, 1, 0.
  if (doSnake) {
    if (deltaH == 1 && cluster.column == columns - 1) {
      deltaH = -1;
      RowStep(advCluster);
    } else if (deltaH == -1 && cluster.column == 0) {
      deltaH = 1;
      RowStep(advCluster);
    } else if (advCluster) {
      cluster.column = static_cast<uint32_t>(static_cast<int64_t>(cluster.column) + deltaH);
    }
    return;
  }
  // Outside snake order, one step moves both the column and the row. With a 2x2 substrate, the
  // cluster goes (0,0), (1,1), (0,0).
  if (advCluster) cluster.column = static_cast<uint32_t>((cluster.column + static_cast<uint32_t>(deltaH)) % columns);
  RowStep(advCluster);
}

void StripableLocation::AdvanceExp4(bool advCluster, bool advDomain, bool advPe, bool advVirt) {
  TRELLIS_ASSERT(substrate != nullptr);
  // The PE column is the fastest digit, then the PE row, then the slot. So with 2x1 PEs per domain
  // and virtDegree 2 the order is PE0 slot0, PE1 slot0, PE0 slot1, PE1 slot1, and only then the
  // next domain.
  if (!Step(pe.column, substrate->DomainColumns(), advPe)) return;
  if (!Step(pe.row, substrate->DomainRows(), advPe)) return;
  if (!Step(virtNumber, virtDegree, advVirt)) return;
  if (!Step(domain.column, substrate->ClusterColumns(), advDomain)) return;
  if (!Step(domain.row, substrate->ClusterRows(), advDomain)) return;
  ClusterStep(advCluster);
}

void StripableLocation::AdvanceExp6(bool advCluster, bool advDomain, bool advPe, bool advVirt) {
  TRELLIS_ASSERT(substrate != nullptr);
  // Here the slot is the fastest digit, so every slot of a PE is used before the cursor moves to
  // the next PE.
  if (!Step(virtNumber, virtDegree, advVirt)) return;
  if (!Step(pe.column, substrate->DomainColumns(), advPe)) return;
  if (!Step(pe.row, substrate->DomainRows(), advPe)) return;
  if (!Step(domain.column, substrate->ClusterColumns(), advDomain)) return;
  if (!Step(domain.row, substrate->ClusterRows(), advDomain)) return;
  ClusterStep(advCluster);
}

void StripableLocation::Advance(bool advCluster, bool advDomain, bool advPe, bool advVirt) {
  if (style == "exp4")
    AdvanceExp4(advCluster, advDomain, advPe, advVirt);
  else if (style == "exp6")
    AdvanceExp6(advCluster, advDomain, advPe, advVirt);
  else
    SimOutput::_Crash(true, "Trellis/StripableLocation", __LINE__, "StripableLocation: unrecognized stripe style");
}

void StripableLocation::Advance(int32_t n, bool advCluster, bool advDomain, bool advPe, bool advVirt) {
  for (int32_t k = 0; k < n; k++) Advance(advCluster, advDomain, advPe, advVirt);
}

void StripableLocation::Skip(const Location& dCluster, const Location& dDomain, const Location& dPe,
                             uint32_t dVirtNumber) {
  TRELLIS_ASSERT(substrate != nullptr);
  // Each level wraps on its own: a PE column pushed past the domain's width wraps within the
  // domain and never moves the domain.
  cluster.column = (cluster.column + dCluster.column) % substrate->SubstrateColumns();
  cluster.row = (cluster.row + dCluster.row) % substrate->SubstrateRows();
  domain.column = (domain.column + dDomain.column) % substrate->ClusterColumns();
  domain.row = (domain.row + dDomain.row) % substrate->ClusterRows();
  pe.column = (pe.column + dPe.column) % substrate->DomainColumns();
  pe.row = (pe.row + dPe.row) % substrate->DomainRows();
  virtNumber = (virtNumber + dVirtNumber) % virtDegree;
}

Location StripableLocation::GetPELocation() const {
  TRELLIS_ASSERT(substrate != nullptr);
  // Flattens the three levels into one grid coordinate. With ClusterColumns 2 and DomainColumns 4,
  // cluster column 1, domain column 1 and PE column 3 give (1*2+1)*4+3 = 15.
  const uint32_t column =
      (cluster.column * substrate->ClusterColumns() + domain.column) * substrate->DomainColumns() + pe.column;
  const uint32_t row = (cluster.row * substrate->ClusterRows() + domain.row) * substrate->DomainRows() + pe.row;
  return Location(column, row);
}

AbstractProcessingElement* StripableLocation::GetPE() const {
  TRELLIS_ASSERT(substrate != nullptr);
  return substrate->ElementAt(GetPELocation());
}

const char* StripableLocation::ToString(std::string& s) const {
  std::string c, d, p;
  cluster.ToString(c);
  domain.ToString(d);
  pe.ToString(p);
  char slot[16];
  std::snprintf(slot, sizeof slot, "%d ", static_cast<int>(virtNumber));
  s = c + " " + d + " " + p + " " + slot;
  return s.c_str();
}
