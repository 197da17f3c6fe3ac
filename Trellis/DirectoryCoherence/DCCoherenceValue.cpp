// The definitions of DCCoherenceValue.h. Protocol messages as token values.
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"

namespace DirectoryCoherence {

DCCoherenceValue::DCCoherenceValue(NetworkId targetNetwork)
    : TrellisValue(ValueTag(0, 0, 0)), _targetNetworkId(targetNetwork) {
  JoinClass(Trellis::TrellisCoherenceValue);
  JoinClass(Trellis::DirectoryCoherenceValue);
}

DCCoherenceValue::~DCCoherenceValue() {}

}  // namespace DirectoryCoherence
