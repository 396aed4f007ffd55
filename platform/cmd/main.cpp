// The command interpreter's host entry.
int main() { return 1; }
