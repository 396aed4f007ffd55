// The tidalix command.
#include <cstdio>
int main() { std::puts("tidalix: not yet"); return 1; }
