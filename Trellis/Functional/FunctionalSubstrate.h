#pragma once
// glider's grid: one processing element per static instruction, indexed by
// column (the application's asid) and row (the instruction's id). The grid
// grows as elements are set; entries never set stay null.
#include <vector>

#include "Trellis/Dataflow/SimpleSubstrate.h"

class FunctionalProcessingElement;

class FunctionalSubstrate : public SimpleSubstrate {
 public:
  explicit FunctionalSubstrate(Component* parent);
  ~FunctionalSubstrate() override;

  // The element at the location; a location outside the grid ends the run.
  AbstractProcessingElement* Get(const Location& location) override;
  void Set(const Location& location, AbstractProcessingElement* element) override;
  void SetInterconnect(AbstractInterconnect* interconnect) override;

  std::vector<std::vector<FunctionalProcessingElement*>> processingElements;
};
