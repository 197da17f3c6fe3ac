#pragma once
// How a run ends when the host has no more memory to give, whoever asked
// for it (the allocator's new handler, the memory image's own mappings):
// the failed verdict "OUT OF MEMORY" on the verdict channel, so also in
// regression mode, then exit status 1. Whatever says which allocation
// failed is printed before.
[[noreturn]] void EndRunOutOfMemory();
