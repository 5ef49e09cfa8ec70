// Every message once, as talvern-batch writes its messages: mbox with
// Message-ID, In-Reply-To and References from the threads, or JSON Lines
// with the thread's fields added; or --list's lines.
#pragma once

#include "archive/store.h"
#include "io/log_writer.h"

namespace talvern {

enum class ExportForm { mbox, json, list };

// Writes to `out`, flushed at the end; answers false where a write failed. `found_only`: only
// the messages in temp.search_found(id) (a search's), in the same order.
bool export_messages(Store& store, ExportForm form, LogWriter& out, bool found_only = false);

}  // namespace talvern
