// What the command line asks of the conversion.
#pragma once

#include <cstdint>

namespace talvern {

constexpr int kMaxOptionList = 28;

// Filled once before the first line is read, only read afterwards. Texts
// point into the command line (or the converted copies of it) and may be
// empty; an empty text is not none.
struct Settings {
    std::int16_t width = 80;                // -W, always at least 1
    const char* fixed_title = nullptr;      // -T, or none
    const char* f_text = nullptr;           // -F, or none
    const char* extra_keywords[kMaxOptionList] = {};       // -K, in order
    int extra_keyword_count = 0;
    const char* disabled_categories[kMaxOptionList] = {};  // -D, in order
    int disabled_category_count = 0;
};

// Answers whether a -D text equals `category` (NUL-terminated) byte for byte.
bool is_listed_category(const Settings& settings, const char* category);
inline bool is_category_disabled(const Settings& settings, const char* category) {
    return settings.disabled_category_count > 0 && is_listed_category(settings, category);
}

}  // namespace talvern
