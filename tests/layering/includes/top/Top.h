#pragma once
// The top library, on the middle one.
int Top();
