// The character set of what the user types and reads: the locale's, or
// UTF-16 turned into UTF-8 where the system hands out wide texts.
#pragma once

namespace talvern {

// Texts arrive and are shown as bytes, used as they are, or in UTF-8.
enum class TextForm { bytes, utf8 };

}  // namespace talvern
