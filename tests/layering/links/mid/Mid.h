/* The middle library's function, included by both Side.cpp and Top.cpp. */
int Mid();
