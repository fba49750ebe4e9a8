// Running a piece of a test in a forked child, where file-system faults can
// be set up without touching the test process: a folder made read-only by a
// private read-only bind mount (a plain mode change does not stop root), or
// a file-size limit that makes writes fail as on a full disk.
#pragma once

#include <filesystem>
#include <functional>

namespace testing_support {

// Runs `body` in a child and returns its exit status (-1 when the child did
// not end normally). The body's return value is the status.
int run_in_child(const std::function<int()>& body);

// Makes `folder` read-only for the calling process (meant for a child):
// returns false when it cannot be arranged.
bool make_read_only(const std::filesystem::path& folder);

// Writes beyond `bytes` fail with EFBIG instead of raising SIGXFSZ (meant
// for a child).
bool limit_file_size(unsigned long bytes);

}  // namespace testing_support
