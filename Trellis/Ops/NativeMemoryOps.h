#pragma once
// The native operations that talk to the memory system: the memory no-op
// (mnop: only takes its place in the thread's memory order), the answered
// no-op (mnop_ping), the atomic read-modify-writes (test_and_set, swap, cas)
// and the thread operations (thread_create, thread_destroy). Each emits one
// request, with the instruction's memory link and the tag of one input, on an
// automatic output. The answered ones declare an automatic input for the
// answer and copy it to out0 through set 1 (the store buffer sends the same
// token to the consumers of out0 itself).
//
//   _mnop            1+0 / 0+1  S0: in0 -> Memory out0          NoopRequest
//   _mnop_ping       1+1 / 1+1  S0: in0 -> Memory out1          NoopPingRequest(value in0)
//                               S1: in1 -> Data out0
//   _test_and_set    1+1 / 1+1  as _mnop_ping                   TestAndSetRequest(address in0)
//   _swap            2+1 / 1+1  S0: in0, in1 -> Memory out1     SwapRequest(address in0, value in1)
//                               S1: in2 -> Data out0
//   _cas             3+1 / 1+1  S0: in0, in1, in2 -> Memory out1
//                               S1: in3 -> Data out0            CompareAndSwapRequest(in0, compand in1, value in2)
//   _thread_create   2+1 / 1+1  S0: in1, in0 -> Memory out1     ThreadCreateRequest(wave low32(in1),
//                               S1: in2 -> Data out0              thread low32(in0)), tag of in1
//   _thread_destroy  1+0 / 0+1  S0: in0 -> Memory out0          ThreadDestroyRequest(in0's tag thread)
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

TRELLIS_OPERATE_CLASS(_mnop, Instruction);
TRELLIS_OPERATE_CLASS(_mnop_ping, Instruction);
TRELLIS_OPERATE_CLASS(_test_and_set, Instruction);
TRELLIS_OPERATE_CLASS(_swap, Instruction);
TRELLIS_OPERATE_CLASS(_cas, Instruction);
TRELLIS_OPERATE_CLASS(_thread_create, Instruction);
TRELLIS_OPERATE_CLASS(_thread_destroy, Instruction);

// The opcodes of this family and their classes.
const OpcodeClassList& NativeMemoryOpClasses();
