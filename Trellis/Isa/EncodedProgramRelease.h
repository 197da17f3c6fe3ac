#pragma once
// The release of a decoded program: its owner frees every array that
// readEncodedProgramType allocated once it has built what it keeps from the
// records (copies of the records must not be used for their lists after).
#include "Trellis/Isa/InstructionFormat.h"

// Frees every array of the program and leaves it empty; a program that the
// reader left unfinished is freed as far as it was read.
void freeEncodedProgram(EncodedProgram* program);
