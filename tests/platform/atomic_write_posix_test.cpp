// Replacing a settings file on a real, tiny file system: no free inode for
// the temporary file, no free space, and two writers at once.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_write.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform::WriteOutcome;
using testing_support::TempDir;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tmpfs of its own, mounted for the test's life (root only).
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, const char* options) : folder_(folder) {
        fs::create_directories(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

    // Takes every free inode with empty files.
    void use_all_inodes() {
        for (int i = 0; i < 100000; ++i) {
            std::ofstream file(folder_ / ("inode" + std::to_string(i)));
            if (!file) return;
        }
    }
    // Takes every free byte with one file (needs a free inode).
    void use_all_space() {
        std::ofstream file(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (file.write(block.data(), static_cast<std::streamsize>(block.size())) && file.flush()) {
        }
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

struct FullCase {
    const char* name;
    bool inodes_used;
    bool space_used;
    std::size_t new_size;  // the old text has 3000 bytes
    WriteOutcome outcome;
};

class FullDisk : public testing::TestWithParam<FullCase> {};

TEST_P(FullDisk, TheTargetIsWholeAfterwards) {
    const FullCase& c = GetParam();
    TempDir dir;
    SmallDisk disk(dir / "disk", "size=256k,nr_inodes=64");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted";
    const fs::path target = dir / "disk" / "config.json";
    const std::string old_text = "{\"old\": \"" + std::string(3000 - 11, 'o') + "\"}";
    ASSERT_EQ(old_text.size(), 3000u);
    std::ofstream(target, std::ios::binary) << old_text;
    if (c.space_used) disk.use_all_space();
    if (c.inodes_used) disk.use_all_inodes();
    const std::string new_text = "{\"new\": \"" + std::string(c.new_size - 11, 'n') + "\"}";

    EXPECT_EQ(platform::write_file_atomically(target, dir / "disk" / "config.json.tmp", new_text), c.outcome);
    EXPECT_EQ(read_all(target), c.outcome == WriteOutcome::Failed ? old_text : new_text);
    for (const auto& entry : fs::directory_iterator(dir / "disk"))
        EXPECT_EQ(entry.path().filename().string().find("config.json.tmp"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDisk,
    testing::Values(
        // No inode: the text goes in place when there is room for it.
        FullCase{"no_inode_longer_text", true, false, 20000, WriteOutcome::WroteDirectly},
        FullCase{"no_inode_shorter_text", true, false, 100, WriteOutcome::WroteDirectly},
        FullCase{"no_inode_no_space_shorter_text", true, true, 100, WriteOutcome::WroteDirectly},
        // More than the old file's blocks hold, and no block free: nothing is written.
        FullCase{"no_inode_no_space_longer_text", true, true, 20000, WriteOutcome::Failed},
        FullCase{"no_space_longer_text", false, true, 20000, WriteOutcome::Failed}),
    [](const testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

// Two writers saving at once, as two instances of the program do: every
// read of the file finds one of the two whole texts.
TEST(AtomicWrite, TwoWritersNeverShowAHalfWrittenFile) {
    TempDir dir;
    const fs::path target = dir / "config.json";
    const std::string texts[2] = {std::string(6000, 'a'), std::string(9000, 'b')};
    std::ofstream(target, std::ios::binary) << texts[0];
    std::atomic<int> writers_left{2};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 400; ++i)
                EXPECT_EQ(platform::write_file_atomically(target, dir / "config.json.tmp", texts[w]),
                          WriteOutcome::Replaced);
            --writers_left;
        });
    }
    int reads = 0, bad = 0;
    while (writers_left.load() > 0) {
        std::string got = read_all(target);
        ++reads;
        if (got != texts[0] && got != texts[1]) ++bad;
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "config.json") << "left behind";
}

}  // namespace
