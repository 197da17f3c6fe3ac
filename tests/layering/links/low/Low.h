/* The low library's function, which Mid.cpp declares itself rather than including. */
int Low();
