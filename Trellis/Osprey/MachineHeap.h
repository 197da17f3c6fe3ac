#pragma once
// The machine is tens of thousands of small components, built once: on a
// host that pays dearly for every first touch of a page, faulting the heap in
// 4 KiB pages costs more than building them. PrepareHeapForTheMachine makes
// the heap grow in one large step (kept as padding so that frees do not hand
// it back) and marks that step for huge pages; the small pages short of the
// first huge page are mapped in one call. It changes no result; where the
// host refuses, nothing changes. Only the first call does anything: osprey
// makes it before any other static object is built, so that nearly the whole
// heap lies in the prepared stretch, and the simulator's constructor makes it
// for any other program that builds the machine.
void PrepareHeapForTheMachine();

// The program's writable data (initialised and zeroed), mapped in one call:
// start-up writes to most of its pages, and a fault each costs far more.
// Where the host refuses, the pages fault in as they are touched.
void MapProgramData();

// The read-only segments of the program and of the libraries it loaded
// (code, constants, unwind tables), mapped in one call each: the host maps
// them a few pages per fault otherwise, and a fault costs far more than the
// pages it maps. Where the host refuses, they fault in as they are run.
void MapProgramCode();
