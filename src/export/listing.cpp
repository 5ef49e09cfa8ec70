// Messages listed a line each.
#include "export/listing.h"

#include "io/shown_text.h"

namespace talvern {

namespace {

void put_column(Listing& listing, const TagValue& value, ValueForm form, unsigned width, bool last) {
    LogWriter& out = *listing.out;
    ValueText& text = listing.value;
    if (value.present && value.length > 0) {
        value_text(value, form, Controls::shown, text);
    } else {
        text.bytes[0] = '-';
        text.length = 1;
        text.columns = 1;
    }
    write_raw(out, text.bytes, text.length);
    if (last) return;
    unsigned pad = text.columns < width ? width - text.columns : 0;
    ++pad;  // one blank between columns
    static const char blanks[] = "                                ";
    while (pad > 0) {
        const unsigned n = pad < sizeof blanks - 1 ? pad : static_cast<unsigned>(sizeof blanks - 1);
        write_raw(out, blanks, n);
        pad -= n;
    }
}

void list_message(void* context, const TaggedMessage& m) {
    Listing& listing = *static_cast<Listing*>(context);
    const int columns[6] = {kDate, kTime, kForum, kRoom, kNumber, kHandle};
    if (listing.name) {
        write_shown_name(*listing.out, listing.name, listing.names);
        write_raw(*listing.out, ":", 1);
    }
    for (int i = 0; i < 6; ++i) {
        put_column(listing, m.keywords[columns[i]], form_of_keyword(columns[i]), kListWidths[i], false);
    }
    put_column(listing, m.title.present ? m.title : m.keywords[kTitle], ValueForm::text, 0, true);
    write_raw(*listing.out, "\n", 1);
}


}  // namespace

void start_listing(Listing& listing, LogWriter& out, const char* name, TextForm names) {
    listing.out = &out;
    listing.name = name;
    listing.names = names;
}

// A line each message, from its keyword lines: its text is not read.
ModeEvents listing_events(Listing& listing) {
    return ModeEvents{&listing, list_message, nullptr, nullptr};
}

}  // namespace talvern
