#pragma once
// The project's assertion: always on, in every build. A failed assertion
// prints the C library's standard message and aborts (which the fatal-signal
// handling turns into a failed verdict once it is installed).

[[noreturn]] void TrellisAssertFail(const char* expr, const char* file, int line, const char* func);

#define TRELLIS_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : TrellisAssertFail(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__))
