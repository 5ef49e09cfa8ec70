// talvern_stress_normalize log|tagged: reads a capture log or a tagged
// message file on standard input and writes its lines, each ended by LF,
// as both must agree when nothing was lost. Streams: memory does not grow
// with a line's length.
//
// log: CRs dropped, the input ends at the first Ctrl-Z, the last line's
//      trailing blanks are cut (and the line dropped when nothing is left).
// tagged: lines split at CR LF; lines that begin with "#" (the tags) are
//      dropped, and the one blank put before a copied "#" line is removed.
//
// Meant for logs that hold no second header line beginning with "#" and
// no line piece that begins with "#" except at a line's start, as the
// generator's logs.
#include <cstdio>
#include <cstring>

namespace {

char out_buffer[1 << 16];
std::size_t out_used = 0;

void put(char c) {
    if (out_used == sizeof out_buffer) {
        std::fwrite(out_buffer, 1, out_used, stdout);
        out_used = 0;
    }
    out_buffer[out_used++] = c;
}

int normalize_log() {
    long pending_blanks = 0;  // blanks not yet written: they may end the last line
    bool line_has_text = false;
    int c;
    while ((c = std::getchar()) != EOF && c != 0x1A) {
        if (c == '\r') continue;
        if (c == ' ') {
            ++pending_blanks;
            continue;
        }
        for (; pending_blanks > 0; --pending_blanks) put(' ');
        put(static_cast<char>(c));
        line_has_text = c != '\n';
    }
    if (line_has_text) put('\n');
    return 0;
}

int normalize_tagged() {
    enum { line_start, after_blank, in_tag, in_line } state = line_start;
    bool cr = false;
    int c;
    while ((c = std::getchar()) != EOF) {
        if (cr) {
            cr = false;
            if (c != '\n') {
                std::fprintf(stderr, "a CR without its LF\n");
                return 1;
            }
            if (state == after_blank) put(' ');
            if (state != in_tag) put('\n');
            state = line_start;
            continue;
        }
        if (c == '\r') {
            cr = true;
            continue;
        }
        if (c == '\n') {
            std::fprintf(stderr, "an LF without its CR\n");
            return 1;
        }
        switch (state) {
            case line_start:
                if (c == '#') {
                    state = in_tag;
                } else if (c == ' ') {
                    state = after_blank;
                } else {
                    put(static_cast<char>(c));
                    state = in_line;
                }
                break;
            case after_blank:
                if (c != '#') put(' ');
                put(static_cast<char>(c));
                state = in_line;
                break;
            case in_tag:
                break;
            case in_line:
                put(static_cast<char>(c));
                break;
        }
    }
    if (cr || state != line_start) {
        std::fprintf(stderr, "the output does not end with CR LF\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "log") != 0 && std::strcmp(argv[1], "tagged") != 0)) {
        std::fprintf(stderr, "usage: talvern_stress_normalize log|tagged\n");
        return 2;
    }
    const int status = std::strcmp(argv[1], "log") == 0 ? normalize_log() : normalize_tagged();
    std::fwrite(out_buffer, 1, out_used, stdout);
    return std::fflush(stdout) == 0 ? status : 1;
}
