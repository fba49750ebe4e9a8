// Replacing a file so that a failed write never leaves it half written:
// the bytes go to a temporary file beside it, which is flushed to the disk
// and then renamed over the target.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

enum class WriteOutcome {
    Replaced,       // written through the temporary file
    WroteDirectly,  // the temporary file could not be created; the target was written in place
    Failed,         // nothing usable was written; after a failed temporary write the target keeps its old bytes
};

// Never throws. A direct write is tried only when the temporary file cannot
// be created: after any later failure the target is left alone, so a full
// disk cannot truncate it.
WriteOutcome write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                   std::string_view bytes) noexcept;

}  // namespace platform
