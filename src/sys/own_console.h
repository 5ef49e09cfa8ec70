// The console window a person started the program in: whether it closes
// with the program.
#pragma once

namespace talvern {

// Answers whether the program's console was opened for it alone (Windows:
// a program started by dropping files onto it, or from the Explorer), so
// that it closes when the program ends. False on other systems.
bool sys_console_is_own();

// Waits until a key is pressed on the console (nothing where there is none).
void sys_wait_for_key();

}  // namespace talvern
