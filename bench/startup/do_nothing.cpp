// The floor for any program's start-up: the loader, the C++ runtime, and an exit.
int main() { return 0; }
