// The settings-file copy under a POSIX file-size limit, as on a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "engine/media/media.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Copies under a file size limit, as on a full disk; exits 0 when the copy
// failed and left nothing behind but the old file.
[[noreturn]] void copy_under_size_limit(const fs::path& dir, const std::string& content) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool copied = media::copy_in_file(dir / "old.json", dir / "new.json");
    bool clean = !copied && !fs::exists(dir / "new.json") && !fs::exists(dir / "new.json.moving") &&
                 read_file(dir / "old.json") == content;
    ::_exit(clean ? 0 : 1);
}

TEST(CopyInFileDeathTest, AFailedCopyLeavesNoPartialFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string content(256 * 1024, 'c');
    write_file(dir / "old.json", content);
    EXPECT_EXIT(copy_under_size_limit(dir.path(), content), testing::ExitedWithCode(0), "");
}

}  // namespace
