#include "run/log_signs.h"

namespace talvern {

LogWarning warning_of(const LogSigns& signs) {
    if (signs.sign != InputSign::none) return LogWarning::sign;
    if (signs.early.at >= 0) return LogWarning::early_end;
    if (signs.grown_from >= 0) return LogWarning::grown;
    return signs.no_message ? LogWarning::no_message : LogWarning::none;
}

LogSigns signs_of_report(const ConversionReport& report, long long size) {
    LogSigns signs;
    signs.sign = report.sign;
    signs.early = early_end(report.first_ctrl_z, size);
    signs.grown_from = report.change.change == InputChange::none ? report.change.grown_from : -1;
    signs.no_message = report.frames == 0;
    return signs;
}

LogSigns signs_of_first_block(const std::uint8_t* block, std::size_t n, long long size) {
    LogSigns signs;
    signs.sign = sign_of_first_block(block, n);
    signs.early = early_end(first_ctrl_z(block, n), size);
    return signs;
}

}  // namespace talvern
