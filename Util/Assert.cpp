// The definitions of Assert.h. The project's assertion.
#include "Util/Assert.h"
#include <cstdio>
#include <cstdlib>

void TrellisAssertFail(const char* expr, const char* file, int line, const char* func) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
  std::fflush(stderr);
  std::abort();
}
