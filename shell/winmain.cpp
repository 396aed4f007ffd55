// Placeholder entry until the program shell lands.
#include "windows.h"
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return -1; }
