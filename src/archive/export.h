// Every message once, as talvern-batch writes its messages: mbox with
// Message-ID, In-Reply-To and References from the threads, or JSON Lines
// with the thread's fields added.
#pragma once

#include <cstdio>

#include "archive/store.h"

namespace talvern {

enum class ExportForm { mbox, json };

// Writes to `out`; answers false where a write failed.
bool export_messages(Store& store, ExportForm form, std::FILE* out);

}  // namespace talvern
