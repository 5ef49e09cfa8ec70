// The system layer on Windows: the processors a run may use.
#include <cstdint>

#include <windows.h>

#include "sys/processor.h"
#include "sys/threads.h"

namespace talvern {

int sys_usable_processors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

// Windows has no count of the threads ready to run.
int sys_free_processors() { return sys_usable_processors(); }

// A job object's CPU rate is not read: Windows has no control groups.
long long sys_cpu_quota_millis() { return 0; }
long long sys_cgroup_quota_millis(const char*, std::size_t) { return 0; }

// Windows keeps no account of the time a thread waited for a processor.
void sys_open_wait_meter(SysWaitMeter& meter) { meter.handle = -1; }
void sys_close_wait_meter(SysWaitMeter& meter) { meter.handle = -1; }
bool sys_read_wait_meter(SysWaitMeter&, SysThreadTimes&) { return false; }

bool sys_reports_arm_neon() {
#if defined(_M_ARM) || defined(__arm__)
    return IsProcessorFeaturePresent(PF_ARM_NEON_INSTRUCTIONS_AVAILABLE) != 0;
#else
    return false;
#endif
}

}  // namespace talvern
