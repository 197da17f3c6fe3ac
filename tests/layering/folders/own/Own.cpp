// The library of its own folder.
int Own() { return 1; }
