// Which categories -D leaves out.
#include "base/settings.h"

#include <cstring>

namespace talvern {

bool is_listed_category(const Settings& settings, const char* category) {
    for (int i = 0; i < settings.disabled_category_count; ++i) {
        if (std::strcmp(settings.disabled_categories[i], category) == 0) return true;
    }
    return false;
}

}  // namespace talvern
