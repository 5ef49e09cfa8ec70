// The program's own threads: started with a stack of the size they need,
// whatever the process's stack limit says.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace talvern {

// The threads keep their buffers outside the stack; this leaves room for
// the conversion's frames, also in sanitizer builds.
constexpr std::size_t kThreadStackBytes = std::size_t{512} * 1024;

struct Thread {
#ifndef _WIN32
    pthread_t handle;
#endif
    bool running = false;
};

// Starts `body(context)`; answers false when no thread could start (or the
// platform has none here).
bool start_thread(Thread& thread, void* (*body)(void*), void* context);

// Waits for a started thread to return; nothing for one that never started.
void join_thread(Thread& thread);

// Runs `body(context)` on a thread of its own and waits for it (on the
// calling thread where none can start), so that the work does not depend
// on how much of the process's stack its arguments and environment took.
void run_on_thread(void* (*body)(void*), void* context);

// Makes a thread's buffer resident at once, so that the memory in use is
// the same however much of it a log comes to fill.
inline void make_resident(std::uint8_t* bytes, std::size_t n) {
    for (std::size_t at = 0; at < n; at += 4096) bytes[at] = 0;
}

}  // namespace talvern
