// The lock and the two sleeps where the conversion meets a stream's thread.
#include "io/stream_thread.h"

namespace talvern {

// The meeting must be prepared first, since the body may take its lock at once, as write_behind
// does.
bool start_stream_thread(StreamThread& meeting, void* (*body)(void*), void* context) {
    return sys_start_thread(meeting.thread, body, context, kThreadStackBytes) == 0;
}

void prepare_stream_thread(StreamThread& meeting) {
    sys_make_lock(meeting.lock);
    sys_make_condition(meeting.wake_thread);
    sys_make_condition(meeting.wake_converter);
    // hand_over reads this to tell whether a thread still has to be started.
    meeting.thread.running = false;
    meeting.thread_asleep = false;
    meeting.converter_asleep = false;
}

void lock_stream(StreamThread& meeting) { sys_lock(meeting.lock); }
void unlock_stream(StreamThread& meeting) { sys_unlock(meeting.lock); }

void thread_sleeps(StreamThread& meeting) {
    // Set with the lock held, where the other side also reads it: a change made before this side
    // checked its condition needs no wake, and a later one finds the flag set.
    meeting.thread_asleep = true;
    sys_sleep(meeting.wake_thread, meeting.lock);
    meeting.thread_asleep = false;
}

void converter_sleeps(StreamThread& meeting) {
    meeting.converter_asleep = true;
    sys_sleep(meeting.wake_converter, meeting.lock);
    meeting.converter_asleep = false;
}

// Only a sleeper costs a system call to wake.
void wake_thread(StreamThread& meeting) {
    if (meeting.thread_asleep) sys_wake_one(meeting.wake_thread);
}

void wake_converter(StreamThread& meeting) {
    if (meeting.converter_asleep) sys_wake_one(meeting.wake_converter);
}

void end_stream_thread(StreamThread& meeting) {
    // Joined first, because the thread uses the lock and conditions until it returns. A running
    // thread must already have been told to end, as drain does with `closing`.
    sys_join_thread(meeting.thread);
    sys_free_condition(meeting.wake_converter);
    sys_free_condition(meeting.wake_thread);
    sys_free_lock(meeting.lock);
}

}  // namespace talvern
