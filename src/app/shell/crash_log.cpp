/*
 * Installs the crash log and turns times and exceptions into text.
 */
#include "app/shell/crash_log.hpp"

#include <stdexcept>

#include "engine/media/media.hpp"
#include "platform/crash.hpp"

namespace app::shell {

void install_crash_log() { platform::crash::install(media::data_file("crash.log"), std::string(program_text)); }

std::string utc(std::uint64_t secs) {
    char text[64];
    // The result of format_utc serves as the text's length, so no terminator is needed.
    return std::string(text, platform::crash::format_utc(secs, text, sizeof text));
}

std::string describe(const std::exception_ptr& failure) {
    try {
        // Rethrowing is how the stored exception is reached; the pointer must not be null.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    } catch (...) {
        return "exception of an unknown type";
    }
}

}  // namespace app::shell
