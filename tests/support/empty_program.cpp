// Starts and exits, linked as the program is: what the C library's start-up
// alone asks of the stack.
int main() { return 0; }
