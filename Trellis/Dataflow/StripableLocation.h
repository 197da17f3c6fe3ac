#pragma once
// A cursor over the processing elements of a clustered grid. Its position has
// four levels: a cluster of the substrate, a domain in that cluster, a PE in
// that domain and a virtual slot in that PE. Placement strategies step it in
// one of two fixed orders ("exp4": every PE of a domain gets a slot before
// any gets the next; "exp6": all slots of a PE before the next PE),
// optionally walking the clusters in snake order.
#include <cstdint>
#include <string>

#include "Util/Location.h"
#include "Util/Printable.h"

class AbstractProcessingElement;

// What the cursor needs of the grid it walks: the six dimensions and the
// element at a global location. The detailed machine's substrate provides it.
class StripeGeometry {
 public:
  virtual ~StripeGeometry() {}
  virtual uint32_t SubstrateColumns() const = 0;
  virtual uint32_t SubstrateRows() const = 0;
  virtual uint32_t ClusterColumns() const = 0;
  virtual uint32_t ClusterRows() const = 0;
  virtual uint32_t DomainColumns() const = 0;
  virtual uint32_t DomainRows() const = 0;
  virtual AbstractProcessingElement* ElementAt(const Location& location) const = 0;
};

class StripableLocation : public Printable {
 public:
  // A placeholder, assigned before its first use.
  StripableLocation();
  // The cursor at the origin. virtDegree and every dimension are at least 1.
  StripableLocation(uint32_t virtDegree, const StripeGeometry* substrate, bool doSnake, const std::string& style);

  // One step in the order of the style; a style other than "exp4" or
  // "exp6" ends the run.
  void Advance(bool advCluster, bool advDomain, bool advPe, bool advVirt);
  // n single steps; nothing when n <= 0.
  void Advance(int32_t n, bool advCluster, bool advDomain, bool advPe, bool advVirt);
  void AdvanceExp4(bool advCluster, bool advDomain, bool advPe, bool advVirt);
  void AdvanceExp6(bool advCluster, bool advDomain, bool advPe, bool advVirt);
  // Adds an offset to every level at once, each modulo its size, no carry.
  void Skip(const Location& dCluster, const Location& dDomain, const Location& dPe, uint32_t dVirtNumber);

  Location GetPELocation() const;
  AbstractProcessingElement* GetPE() const;

  // The cluster, domain and PE locations and the slot, each followed by a blank.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  int32_t deltaH;
  Location cluster;
  Location domain;
  Location pe;
  uint32_t virtNumber;
  const StripeGeometry* substrate;
  uint32_t virtDegree;
  bool doSnake;
  std::string style;

 private:
  // One digit of the odometer: true when the step carries on to the next.
  static bool Step(uint32_t& digit, uint32_t size, bool advance);
  void ClusterStep(bool advCluster);
  void RowStep(bool advCluster);
};
