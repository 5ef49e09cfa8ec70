// The system layer on Windows: the console a person reads.
#include <cstdint>
#include <cstring>

#include <io.h>
#include <windows.h>

#include "sys/console.h"
#include "sys/own_console.h"
#include "sys/descriptors.h"
#include "sys/failure.h"

namespace talvern {

namespace {

// Answers how many bytes at the end of `utf8` begin a character that they
// do not hold whole (0 to 3).
std::size_t cut_off_at_end(const std::uint8_t* utf8, std::size_t n) {
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const std::uint8_t byte = utf8[n - back];
        if ((byte & 0xC0) == 0x80) continue;  // 10xxxxxx: inside a character
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

// The console's own code page would read UTF-8 bytes as its characters (as
// code page 932, say): the console is given the characters themselves.
long sys_write_for_person(int fd, const std::uint8_t* utf8, std::size_t n) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return sys_write(fd, utf8, n);
    const std::size_t whole = n - cut_off_at_end(utf8, n);
    // A piece at a time, each ending on a character's end where one is near.
    constexpr std::size_t kPiece = 1024;
    wchar_t units[kPiece];
    for (std::size_t at = 0; at < whole;) {
        std::size_t end = whole - at > kPiece ? at + kPiece : whole;
        for (std::size_t back = 0; back < 3 && end < whole && end > at + 1 && (utf8[end] & 0xC0) == 0x80; ++back) --end;
        const int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(utf8 + at),
                                              static_cast<int>(end - at), units, static_cast<int>(kPiece));
        if (count <= 0) return sys_failure_of(GetLastError());
        for (int done = 0; done < count;) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, units + done, static_cast<DWORD>(count - done), &written, nullptr))
                return sys_failure_of(GetLastError());
            if (written == 0) return -EIO;
            done += static_cast<int>(written);
        }
        at = end;
    }
    return static_cast<long>(whole);
}

SysCommands sys_commands() { return SysCommands::windows; }

bool sys_text_lines_end_in_crlf() { return true; }

// A console that lists no process but this one was opened for it (by the
// Explorer, or by files dropped onto the program) and closes with it.
bool sys_console_is_own() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void sys_wait_for_key() {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return;
    FlushConsoleInputBuffer(in);
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputW(in, &record, 1, &got) && got == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    CloseHandle(in);
}

}  // namespace talvern
