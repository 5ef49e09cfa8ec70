// The service's own lines, which end a message.
#include "filter/service_lines.h"

#include "filter/heading_capture.h"

namespace talvern {

namespace {

struct Prefix {
    const std::uint8_t* bytes;
    std::size_t length;
};

constexpr std::uint8_t kCommandPrompt[] = {0x43, 0x43, 0x53, 0x28, 0x4E, 0x29, 0x3E};  // "CCS(N)>"
// "電子会議 " (electronic conference, one blank)
constexpr std::uint8_t kConference[] = {0x93, 0x64, 0x8E, 0x71, 0x89, 0xEF, 0x8B, 0x63, 0x20};
// "－ダウンロード終了－" (download finished)
constexpr std::uint8_t kDownloadEnd[] = {0x81, 0x7C, 0x83, 0x5F, 0x83, 0x45, 0x83, 0x93, 0x83, 0x8D,
                                         0x81, 0x5B, 0x83, 0x68, 0x8F, 0x49, 0x97, 0xB9, 0x81, 0x7C};
constexpr std::uint8_t kGo[] = {0x81, 0x84, 0x47, 0x4F, 0x20};                    // "＞GO "
constexpr std::uint8_t kMes[] = {0x81, 0x84, 0x4D, 0x45, 0x53, 0x20};             // "＞MES "
constexpr std::uint8_t kSendO[] = {0x81, 0x84, 0x53, 0x45, 0x4E, 0x44, 0x20, 0x4F};  // "＞SEND O"

constexpr Prefix kServicePrefixes[] = {
    {kCommandPrompt, sizeof kCommandPrompt}, {kConference, sizeof kConference},
    {kDownloadEnd, sizeof kDownloadEnd},     {kGo, sizeof kGo},
    {kMes, sizeof kMes},                     {kSendO, sizeof kSendO},
};

}  // namespace

bool ends_message(const Line& line) {
    // Every rule opens with one of 'C', 0x93, 0x81 or '-'; most lines open
    // with none of them.
    switch (byte_at(line, 0)) {
        case 0x43:
        case 0x93:
        case 0x81:
            for (const Prefix& prefix : kServicePrefixes) {
                if (has_bytes_at(line, 0, prefix.bytes, prefix.length)) return true;
            }
            return is_room_heading(line);
        case 0x2D:
            return is_forum_heading(line);
        default:
            return false;
    }
}

void add_service_line_starts(LineStarts& starts) {
    for (const Prefix& prefix : kServicePrefixes) {
        add_line_start(starts, prefix.bytes[0], prefix.bytes[0], prefix.bytes[1], prefix.bytes[1]);
    }
    add_heading_starts(starts);
}

}  // namespace talvern
