#pragma once
// How a bad Fluxion binary ends the run. In the simulators the reader's
// message becomes a crash (failed verdict, exit status 1); tools that read
// binaries on their own install a handler that prints and exits with 1.

// A handler prints the message and ends the process; it never returns.
typedef void (*FluxionFailureHandler)(const char* message);

void SetFluxionReadFailureHandler(FluxionFailureHandler handler);
[[noreturn]] void FluxionReadFailure(const char* message);

// A handler for tools: the message on standard error, then exit status 1.
void FluxionFailToStderr(const char* message);
