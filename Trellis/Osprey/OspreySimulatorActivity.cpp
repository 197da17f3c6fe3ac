// The part of the detailed simulator that turns a unit's activity ratio into
// the visualisation's activity byte.
#include "Trellis/Osprey/OspreySimulator.h"

uint8_t OspreyActivityByte(double ratio) {
  // NaN (an average over no samples) and negative ratios read as idle; a
  // busier unit than one event per cycle stays at the top of the scale.
  if (!(ratio > 0.0)) return 0;
  const double scaled = ratio * 255.0;
  if (scaled >= 255.0) return 255;
  return static_cast<uint8_t>(scaled);
}
