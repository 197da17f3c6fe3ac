// The definitions of FunctionalSubstrate.h. glider's grid.
#include "Trellis/Functional/FunctionalSubstrate.h"

#include <typeinfo>

#include "Trellis/Functional/FunctionalProcessingElement.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

FunctionalSubstrate::FunctionalSubstrate(Component* parent) : SimpleSubstrate(parent) {}

FunctionalSubstrate::~FunctionalSubstrate() {}

// Checks the column first and then the row within that column, since columns can have different
// lengths. A location inside the grid that was never set returns null.
AbstractProcessingElement* FunctionalSubstrate::Get(const Location& location) {
  if (location.column >= processingElements.size() || location.row >= processingElements[location.column].size())
    SIM_CRASH("No processing element at column %u, row %u", unsigned(location.column), unsigned(location.row));
  return processingElements[location.column][location.row];
}

void FunctionalSubstrate::Set(const Location& location, AbstractProcessingElement* element) {
  FunctionalProcessingElement* pe = nullptr;
  if (element != nullptr) {
    // Any element that is not a FunctionalProcessingElement fails the assertion. A null element
    // clears the entry.
    pe = dynamic_cast<FunctionalProcessingElement*>(element);
    TRELLIS_ASSERT(pe != nullptr);
    // The plain element keeps the networked component's receive phase, so
    // the interconnect may hand its tokens over at once.
    if (typeid(*pe) == typeid(FunctionalProcessingElement)) pe->takesDeliveriesAtOnce = true;
  }
  // Grows the grid to fit the location. For example, setting (2,5) on an empty grid makes three
  // columns, and column 2 gets six rows, the first five of them null.
  if (processingElements.size() < location.column + 1) processingElements.resize(location.column + 1);
  std::vector<FunctionalProcessingElement*>& column = processingElements[location.column];
  if (column.size() < location.row + 1) column.resize(location.row + 1, nullptr);
  column[location.row] = pe;
}

// Only elements already in the grid are updated; an element set later needs its orb assigned
// separately.
void FunctionalSubstrate::SetInterconnect(AbstractInterconnect* interconnect) {
  for (auto& column : processingElements)
    for (FunctionalProcessingElement* pe : column)
      if (pe != nullptr) pe->orb = interconnect;
}
