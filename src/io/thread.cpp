// Starting and joining the program's threads.
#include "io/thread.h"

namespace talvern {

#ifndef _WIN32

bool start_thread(Thread& thread, void* (*body)(void*), void* context) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // A refused stack size skips pthread_create, so `running` is true only with a handle to join.
    thread.running = pthread_attr_setstacksize(&attributes, kThreadStackBytes) == 0 &&
                     pthread_create(&thread.handle, &attributes, body, context) == 0;
    pthread_attr_destroy(&attributes);
    return thread.running;
}

void join_thread(Thread& thread) {
    if (thread.running) pthread_join(thread.handle, nullptr);
    // Cleared so that a second call does not join the same handle again, which pthreads leaves
    // undefined.
    thread.running = false;
}

#else

bool start_thread(Thread& thread, void* (*)(void*), void*) {
    // With this answer run_on_thread runs the body on the calling thread.
    thread.running = false;
    return false;
}

void join_thread(Thread& thread) { thread.running = false; }

#endif

void run_on_thread(void* (*body)(void*), void* context) {
    Thread thread;
    if (start_thread(thread, body, context)) {
        // Joining before the return lets `context` point into the caller's stack.
        join_thread(thread);
    } else {
        body(context);
    }
}

}  // namespace talvern
