#pragma once
// The entry shared by both programs. main (SimulatorMain.cpp) drives the
// start-up; the one thing that differs between glider and osprey is
// NewSimulator, which each program's main module supplies.

#include "Core/TheSimulator.h"

class OptionSet;
class SimpleSimulator;

// Builds the program's simulator from the option set under the root name.
SimpleSimulator* NewSimulator(OptionSet options, const char* name);

// The out-of-memory handler: a failed verdict "OUT OF MEMORY", exit status 1.
void fxNewHandler();
