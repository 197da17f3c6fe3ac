// Shares its folder with Second.cpp, of another library: the fault of the fixture.
int First() { return 1; }
