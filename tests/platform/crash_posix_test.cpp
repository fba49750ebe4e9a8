// Crash entries written from a signal handler name the module of every frame
// and the offset into it, which stay meaningful in another run of the
// position-independent program.
#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "child_faults.hpp"
#include "platform/crash.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Load address of every module of this process, by file name. A forked
// child has the same ones.
std::map<std::string, std::uintptr_t> load_addresses() {
    std::map<std::string, std::uintptr_t> bases;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& out = *static_cast<std::map<std::string, std::uintptr_t>*>(data);
            std::string name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : fs::read_symlink("/proc/self/exe").string();
            out[fs::path(name).filename().string()] = info->dlpi_addr;
            // The maps name a library by its file, not by the link it was loaded through.
            std::error_code ec;
            const fs::path file = fs::canonical(name, ec);
            if (!ec) out[file.filename().string()] = info->dlpi_addr;
            return 0;
        },
        &bases);
    return bases;
}

TEST(CrashEntry, SignalFramesNameTheirModuleAndOffset) {
    TempDir dir;
    int status = testing_support::run_in_child([&] {
        platform::crash::install(dir / "crash.log", "tolvanek-test");
        std::raise(SIGSEGV);
        return 0;
    });
    ASSERT_EQ(status, -1);
    std::ifstream log(dir / "crash.log");
    std::stringstream text;
    text << log.rdbuf();
    const auto bases = load_addresses();
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const std::regex frame(R"(  0x([0-9a-f]+) (\S+)\+0x([0-9a-f]+))");
    int placed = 0, in_program = 0;
    std::string line;
    while (std::getline(text, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, frame)) continue;
        ++placed;
        auto base = bases.find(m[2].str());
        ASSERT_NE(base, bases.end()) << line;
        EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16), base->second + std::stoull(m[3].str(), nullptr, 16)) << line;
        if (m[2].str() == program) ++in_program;
    }
    EXPECT_GE(placed, 3) << text.str();
    EXPECT_GE(in_program, 1) << text.str();
}

}  // namespace
