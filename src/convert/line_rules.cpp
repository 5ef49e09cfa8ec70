// The scan's table of openings, made from every rule that has one.
#include "convert/line_rules.h"

#include "filter/service_lines.h"
#include "header/message_header.h"

namespace talvern {

namespace {

LineStarts rule_starts() {
    LineStarts starts{};
    add_message_header_starts(starts);
    add_service_line_starts(starts);
    add_line_start(starts, kTagMark, kTagMark, 0x00, 0xFF);
    return starts;
}

}  // namespace

const LineStarts& line_starts() {
    static const LineStarts starts = rule_starts();  // once, also when threads ask at once
    return starts;
}

}  // namespace talvern
