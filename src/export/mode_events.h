// The calls through which a reader of tagged bytes feeds a reading mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tagged/tagged_reader.h"

namespace talvern {

// What the messages read become: checked, listed, JSON Lines or mbox.
enum class ReadingMode : std::uint8_t { check, list, json, mbox };

// A message begins, a piece of one of its lines (as TaggedEvents::line;
// null where the mode reads no text), it ends. Broken frames are the
// seat's business, not a mode's.
struct ModeEvents {
    void* context;
    void (*begin)(void* context, const TaggedMessage& message);
    void (*line)(void* context, MessageLine kind, const std::uint8_t* bytes, std::size_t n, bool ends);
    void (*end)(void* context, const TaggedMessage& message, bool closed);
};

}  // namespace talvern
