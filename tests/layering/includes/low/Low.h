#pragma once
// The bottom library of the fixture.
int Low();
