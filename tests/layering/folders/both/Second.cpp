// Shares its folder with First.cpp, of another library.
int Second() { return 2; }
