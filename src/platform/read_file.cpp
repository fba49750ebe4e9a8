/*
 * Puts a failed read into words, choosing by kind which of the error's other fields counts.
 */
#include "platform/read_file.hpp"

namespace platform {

std::string ReadFileError::text() const {
    switch (kind) {
        case Kind::System: return os.text();
        case Kind::NotAFile: return "it isn't a regular file";
        case Kind::TooLarge: {
            const std::uint64_t mib = limit >> 20;
            // Shifting back must give the limit again: 64 << 20 reads as 64 MB, while 1572864
            // shifts to 1 and back to 1048576, so it is told in bytes.
            if (mib > 0 && (mib << 20) == limit) return "it is larger than " + std::to_string(mib) + " MB";
            return "it is larger than " + std::to_string(limit) + " bytes";
        }
    }
    return os.text();
}

}  // namespace platform
