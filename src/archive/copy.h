// One copy of a message as an input gave it: its tag values and its text
// lines, Shift-JIS as read; what identifies it, what its text is after
// trailing blanks, and the frame it is kept as in the store.
#pragma once

#include <cstdint>
#include <string>

#include "tagged/tagged_reader.h"

namespace talvern {

struct MessageCopy {
    TaggedMessage message;
    std::string text;  // the text lines, each ended by LF, as read
    long long line;    // where it was seen: the log's line, or the tagged file's
};

// Whether the copy was read after a forum heading: without one its forum
// is not known, nor (from a room's heading alone) which forum's room it is
// (a capture begun inside a room).
bool room_known(const TaggedMessage& message);

// Whether the copy has a date line: then forum, room, number, ID, date and
// time identify it; without one forum, room, number, ID and the title of
// the title keyword line do.
bool dated(const TaggedMessage& message);

// The identity as bytes: the identifying values, each with its length.
std::string identity_of(const TaggedMessage& message);

// The key of the Message-ID: talvern-batch's for a dated message; for an
// undated one, its key with the title taken in, so that undated messages
// told apart by their titles are apart in mail readers too.
std::uint64_t identity_key(const TaggedMessage& message);

// "<KEY@talvern.invalid>".
std::string message_id_text(std::uint64_t key);

// The text compared between copies: each line without its trailing blanks
// (space, tab), the empty lines at its end left out.
std::string compared_text(const std::string& text);

// Lines of a compared text.
long long line_count(const std::string& compared);

// A value or a text in UTF-8, as --json gives it; `replaced` counts the
// U+FFFD given.
std::string value_utf8(const TagValue& value, int keyword);
std::string text_utf8(const std::string& text, unsigned& replaced);

// The copy as kept: its tag values (presence, length, bytes) and then its
// text. `frame_message` reads one back into `m` and `text`.
std::string frame_of(const MessageCopy& copy);
bool frame_message(const std::string& frame, TaggedMessage& m, std::string& text);

// A number's value (its digits, full-width ones too), or -1 where it has
// none.
long long number_value(const TagValue& value);

}  // namespace talvern
