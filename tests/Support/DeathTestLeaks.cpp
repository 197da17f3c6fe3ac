// Linked into every test program of the sanitizer build (TRELLIS_SANITIZE):
// a death test's child ends while the objects its test built are alive, and
// the test checks how it ends, so the leak check stays off in that child
// alone. The parent, and every test that is no death test, keep it on.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
bool inDeathTestChild = false;

// Asked at exit, before static destruction, while the test framework's
// flags still stand.
void NoteDeathTestChild() { inDeathTestChild = testing::internal::InDeathTestChild(); }

class NoteAtExit : public testing::Environment {
 public:
  // After the framework has read its flags; a forked child inherits it.
  void SetUp() override { std::atexit(NoteDeathTestChild); }
};

[[maybe_unused]] testing::Environment* const noteAtExit = testing::AddGlobalTestEnvironment(new NoteAtExit);
}  // namespace

// LeakSanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return inDeathTestChild ? 1 : 0; }
