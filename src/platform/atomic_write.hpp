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
    Failed,         // nothing was written; the target keeps its old bytes, so the caller may try again later
};

// Never throws. The temporary file's name is `temporary` followed by the
// process id and a counter, so writers in two threads or two instances of the
// program never share one. A direct write is tried only when no temporary
// file can be created (no free inode, a folder in the way): it first claims
// the room the new text needs and pads a shorter text with spaces before
// cutting it, so the target is never left shorter than a whole text (JSON
// allows white space after the value). When room cannot be claimed, or after
// any failure of the temporary write, the target is left alone, so a full
// disk cannot truncate it.
WriteOutcome write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                   std::string_view bytes) noexcept;

}  // namespace platform
