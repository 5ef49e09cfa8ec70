// The messages as one mbox file (mboxrd): a "From " line before each, the
// headers a mail reader shows, the text in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/civil_time.h"
#include "export/mail_headers.h"
#include "export/marks.h"
#include "export/mode_events.h"
#include "export/quoted_printable.h"
#include "export/values.h"
#include "io/log_writer.h"
#include "tagged/tagged_reader.h"

namespace talvern {

// Where a message's text waits until its end decides how it is sent: 8bit,
// or quoted-printable for a line over 998 octets, a NUL or a bare CR. A text
// longer than this goes quoted-printable without waiting.
inline constexpr std::size_t kMboxBodyBytes = std::size_t{256} * 1024;
// A line that does not fit where the text waits is decoded this much at a
// time.
inline constexpr std::size_t kMboxChunkBytes = 4096;

struct Mbox {
    LogWriter* out;
    Marks marks;               // the blank line before a message, its Message-ID
    long long messages;        // of the input (or of its part) so far
    // The message being read.
    std::uint8_t body[kMboxBodyBytes];
    std::size_t body_used;
    std::size_t line_octets;   // of the body line being read
    std::size_t line_start;    // where it begins among the text waiting
    bool in_line;
    bool line_may_be_from;     // it begins with ">" or "F"
    bool needs_quoting;        // a line over 998 octets, a NUL or a bare CR
    bool from_lines;           // a line is a "From " line (behind ">"s): mboxrd quotes it
    bool streaming;            // the headers are out: quoted-printable on the way
    QuotedPrintable qp;
    Cp932Stream text;
    std::uint8_t chunk[utf8_room(kMboxChunkBytes)];
    ValueText value;
    MailHeaders headers;       // the message's, written at its end
    std::size_t id_at;         // where the Message-ID goes among them
    std::uint64_t id_key;
    // Where set (by the caller, before a message's end), the header lines
    // written in the Message-ID's place in place of the one its key gives:
    // whole lines, each ended by "\n", printable ASCII (the caller's, kept
    // until the message's end).
    const char* id_lines;
    std::size_t id_lines_size;
};

// Starts an input (or a part of one) written to `out`, its marks to `marks`.
void start_mbox(Mbox& mbox, LogWriter& out, const Marks& marks);

ModeEvents mbox_events(Mbox& mbox);

// The key of a message's Message-ID, "<KEY@talvern.invalid>" in 16 hex
// digits: a hash of its forum, room, number, date, time and ID as the
// keyword lines give them. `message_key_more` takes one value more into a
// key.
std::uint64_t message_key(const TaggedMessage& msg);
std::uint64_t message_key_more(std::uint64_t key, const TagValue& value);

}  // namespace talvern
