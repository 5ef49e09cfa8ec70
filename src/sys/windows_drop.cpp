#include <string>

#include <windows.h>
#include <shellapi.h>

#include "sys/drop.h"

namespace talvern {

namespace {

constexpr DWORD kWide = 32768;

// `text` (UTF-8) as UTF-16 in `out`; false where it is not UTF-8 or too long.
bool to_wide(const char* text, wchar_t* out) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, static_cast<int>(kWide)) > 0;
}

std::string to_utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// The full name of `path`, its separators made backslashes.
bool full_wide(const char* path, wchar_t* out) {
    static thread_local wchar_t given[kWide];
    if (!to_wide(path, given)) return false;
    const DWORD n = GetFullPathNameW(given, kWide, out, nullptr);
    return n > 0 && n < kWide;
}

}  // namespace

std::string sys_beside(const std::string& path, const char* name) {
    static thread_local wchar_t full[kWide];
    if (path.empty() || !full_wide(path.c_str(), full)) return std::string();
    std::wstring folder(full);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const std::size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::string();
    // A drive's root keeps its backslash ("C:\").
    folder.resize(slash + 1);
    return to_utf8(folder.c_str()) + name;
}

bool sys_open_in_browser(const std::string& file, const char* program) {
    static thread_local wchar_t full[kWide];
    static thread_local wchar_t named[kWide];
    if (!full_wide(file.c_str(), full)) return false;
    HINSTANCE done;
    if (program && *program) {
        if (!to_wide(program, named)) return false;
        const std::wstring quoted = L"\"" + std::wstring(full) + L"\"";
        done = ShellExecuteW(nullptr, L"open", named, quoted.c_str(), nullptr, SW_SHOWNORMAL);
    } else {
        done = ShellExecuteW(nullptr, L"open", full, nullptr, nullptr, SW_SHOWNORMAL);
    }
    // ShellExecuteW answers a value above 32 when it started something.
    return reinterpret_cast<INT_PTR>(done) > 32;
}

}  // namespace talvern
