#pragma once
// The middle library, on the bottom one.
#include "low/Low.h"

int Mid();
