// The definitions of NoSharingMessages.h. The vocabulary of the NoSharing
// directory protocol, shared by its directory and cache machines.
#include "Trellis/DirectoryCoherence/NoSharingMessages.h"

#include <ios>
#include <typeinfo>

#include "Util/SimOutput.h"

namespace NoSharingDirectoryCoherence {

const std::string requestNetwork = "requestNetwork";
const std::string triggerNetwork = "triggerNetwork";

// Each enumerator returns its own name; a value outside the enum falls out of the switch and ends
// the run with its integer shown.
std::string CoherenceRequestTypeAsString(CoherenceRequestType type) {
  switch (type) {
    case INV:
      return "INV";
    case GET:
      return "GET";
    case PUT:
      return "PUT";
    case DATA:
      return "DATA";
    case WB_ACK:
      return "WB_ACK";
    case DATA_ACK:
      return "DATA_ACK";
  }
  SIM_CRASH("Invalid NoSharingDirectoryCoherence::CoherenceRequestType: %d", static_cast<int>(type));
}

void RequestMessage::Print(std::ostream& os) const {
  os << "NoSharingRequestMessage(" << CoherenceRequestTypeAsString(type);
  // The address is printed in hex and the stream is switched back to decimal, so later output on
  // os stays decimal.
  os << " for_addr: " << std::hex << address << std::dec;
  os << " from: ";
  if (sender != nullptr) {
    os << sender->TrComponent()->FullName();
  } else {
    os << "NULL";
  }
  os << " to: ";
  DirectoryCoherence::PrintDCComponentSet(os, destination);
  os << ")";
}

// Values are keyed by GetID(), so two references to one value count as the same. The set's insert
// reports false in .second when the id is already present.
void NoSharingEntry::HandleValue(const RefCount::Reference<const TrellisValue>& v) {
  const uint64_t id = v->GetID();
  if (!_handledValues.insert(id).second) {
    SimOutput::cerr << "Duplicate handling of " << v->ToString() << std::endl;
    SIM_CRASH("Duplicate handling of %s with value %llu", typeid(*v).name(), static_cast<unsigned long long>(id));
  }
}

void NoSharingEntry::UnhandleValue(const RefCount::Reference<const TrellisValue>& v) {
  const uint64_t id = v->GetID();
  // erase returns the number of ids removed, so 0 means the id was never recorded.
  if (_handledValues.erase(id) == 0) {
    SIM_CRASH("Unhandling a value that was never handled: %llu", static_cast<unsigned long long>(id));
  }
}

bool NoSharingEntry::HasBeenHandled(const RefCount::Reference<const TrellisValue>& v) const {
  return _handledValues.count(v->GetID()) != 0;
}

// Unlike UnhandleValue, an id that is not recorded is ignored here.
void NoSharingEntry::ForgetValue(const RefCount::Reference<const TrellisValue>& v) {
  _handledValues.erase(v->GetID());
}

}  // namespace NoSharingDirectoryCoherence
