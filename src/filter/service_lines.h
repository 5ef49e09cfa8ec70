// Service lines: the prompts, commands, notices and headings of the service
// itself, which end the text of the open message.
#pragma once

#include "base/line.h"
#include "scan/line_starts.h"

namespace talvern {

// Answers whether a body line is a service line (a prompt, a command, a
// notice, a room or a forum heading): the open message ends before it.
bool ends_message(const Line& line);

// Adds the first two bytes that may open a service line or a heading.
void add_service_line_starts(LineStarts& starts);

}  // namespace talvern
