// --list: one line a message, in UTF-8, in columns of fixed widths.
#pragma once

#include "export/values.h"
#include "base/text_form.h"
#include "io/log_writer.h"
#include "export/mode_events.h"
#include "tagged/tagged_reader.h"

namespace talvern {

// The columns, in display columns: date, time, forum, room, number, handle,
// then the title, unbounded. The widths are the largest the fields take in
// the logs (the service's forum names have up to 8 letters and its rooms
// short names); a longer value is written whole and pushes the rest of its
// line to the right.
inline constexpr unsigned kListWidths[6] = {10, 5, 8, 20, 5, 16};

struct Listing {
    LogWriter* out;
    const char* name;  // each line begins "NAME:" (as grep's lines of several files), or null
    TextForm names;    // the form the name is shown in
    ValueText value;
};

void start_listing(Listing& listing, LogWriter& out, const char* name = nullptr, TextForm names = TextForm::bytes);

// The reader's events that write the lines.
ModeEvents listing_events(Listing& listing);

}  // namespace talvern
