// Linked into every test program: a test runner may itself be started with
// signals ignored (a script's background job, nohup, a CI runner), and its
// tests inherit that. The handler leaves a signal that it finds ignored
// ignored, so the tests that send signals to a run start from the default
// that an interactive start gives; those of an inherited ignore set it
// themselves.
#include <csignal>
#include <initializer_list>

namespace {
__attribute__((constructor)) void StartWithDefaultSignals() {
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGTTIN, SIGURG, SIGVTALRM, SIGXCPU, SIGXFSZ,
                SIGALRM})
    signal(s, SIG_DFL);
}
}  // namespace
