/*
 * Forwards the options to the driver double. It counts deliveries, flagging any second delivery of
 * the same message. It also creates messages stamped with their send cycle.
 */
#include "tests/Support/OspreyMemoryDouble.h"

namespace testsupport {

OspreyMemoryDouble::OspreyMemoryDouble(OptionSet options) : DriverDouble(std::move(options)) {}

OspreyMemoryDouble::~OspreyMemoryDouble() {}

void OspreyMemoryDouble::RecordMessageDelivery(const TrellisMessageConstRef& m, Component*) {
  // The flag is tested before it is set, so a message delivered a second time is counted in
  // doubleDeliveries.
  if (m->metaData.latencyCounted) doubleDeliveries++;
  m->metaData.latencyCounted = true;
  deliveriesRecorded++;
}

TrellisMessageRef OspreyMemoryDouble::NewMessage(TrellisValue::ConstRef value, const OutputAddress& src,
                                                 const InputAddress& dst, InstructionState* srcInstruction) {
  TrellisMessageRef m(new TrellisMessage(value, src, dst));
  m->srcInstruction = srcInstruction;
  // Stamped with the simulator's current cycle at creation.
  m->metaData.sendCycle = CurrentCycle;
  made++;
  return m;
}

}  // namespace testsupport
