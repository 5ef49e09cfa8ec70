// Where the conversion meets the thread of one of its streams: one lock,
// and for each side a way to sleep until the other wakes it.
#pragma once

#include "sys/threads.h"

namespace talvern {

struct StreamThread {
    SysLock lock;
    SysCondition wake_thread;
    SysCondition wake_converter;
    SysThread thread;
    bool thread_asleep;     // in thread_sleeps, waiting to be woken
    bool converter_asleep;  // in converter_sleeps
};

void prepare_stream_thread(StreamThread& meeting);

// Starts `body(context)`; answers false when no thread could start.
bool start_stream_thread(StreamThread& meeting, void* (*body)(void*), void* context);

void lock_stream(StreamThread& meeting);
void unlock_stream(StreamThread& meeting);

// With the lock held: the side sleeps until the other wakes it (or
// spuriously: callers check their condition again).
void thread_sleeps(StreamThread& meeting);
void converter_sleeps(StreamThread& meeting);

// With the lock held: wakes that side if it sleeps.
void wake_thread(StreamThread& meeting);
void wake_converter(StreamThread& meeting);

// Waits for a started thread to return, and frees what prepare took.
void end_stream_thread(StreamThread& meeting);

}  // namespace talvern
