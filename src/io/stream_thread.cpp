// The lock and the two sleeps where the conversion meets a stream's thread.
#include "io/stream_thread.h"

namespace talvern {

bool start_stream_thread(StreamThread& meeting, void* (*body)(void*), void* context) {
    return start_thread(meeting.thread, body, context);
}

#ifndef _WIN32

void prepare_stream_thread(StreamThread& meeting) {
    pthread_mutex_init(&meeting.lock, nullptr);
    pthread_cond_init(&meeting.wake_thread, nullptr);
    pthread_cond_init(&meeting.wake_converter, nullptr);
    meeting.thread.running = false;
    meeting.thread_asleep = false;
    meeting.converter_asleep = false;
}

void lock_stream(StreamThread& meeting) { pthread_mutex_lock(&meeting.lock); }
void unlock_stream(StreamThread& meeting) { pthread_mutex_unlock(&meeting.lock); }

void thread_sleeps(StreamThread& meeting) {
    meeting.thread_asleep = true;
    pthread_cond_wait(&meeting.wake_thread, &meeting.lock);
    meeting.thread_asleep = false;
}

void converter_sleeps(StreamThread& meeting) {
    meeting.converter_asleep = true;
    pthread_cond_wait(&meeting.wake_converter, &meeting.lock);
    meeting.converter_asleep = false;
}

// Only a sleeper costs a system call to wake.
void wake_thread(StreamThread& meeting) {
    if (meeting.thread_asleep) pthread_cond_signal(&meeting.wake_thread);
}

void wake_converter(StreamThread& meeting) {
    if (meeting.converter_asleep) pthread_cond_signal(&meeting.wake_converter);
}

void end_stream_thread(StreamThread& meeting) {
    join_thread(meeting.thread);
    pthread_cond_destroy(&meeting.wake_converter);
    pthread_cond_destroy(&meeting.wake_thread);
    pthread_mutex_destroy(&meeting.lock);
}

#else

void prepare_stream_thread(StreamThread& meeting) {
    meeting.thread.running = false;
    meeting.thread_asleep = false;
    meeting.converter_asleep = false;
}
void lock_stream(StreamThread&) {}
void unlock_stream(StreamThread&) {}
void thread_sleeps(StreamThread&) {}
void converter_sleeps(StreamThread&) {}
void wake_thread(StreamThread&) {}
void wake_converter(StreamThread&) {}
void end_stream_thread(StreamThread& meeting) { join_thread(meeting.thread); }

#endif

}  // namespace talvern
