// What the processor can do beyond the instruction set the program is
// built for, where only the system can tell.
#pragma once

namespace talvern {

// Answers whether the system reports NEON on a 32-bit ARM processor (false
// on every other processor, and where the system cannot tell).
bool sys_reports_arm_neon();

}  // namespace talvern
