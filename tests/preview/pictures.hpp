// Reading the pictures the preview hands to the toolkit, and running a
// program behind the wrapper that logs its runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_number.hpp"
#include "test_support.hpp"
#include "base/text.hpp"

namespace preview_testing {

using testing_support::frame_number;

inline const testing_support::FakeTexture& fake(const ports::TextureHandle& texture) {
    return dynamic_cast<const testing_support::FakeTexture&>(*texture);
}

inline int frame_number(const ports::TextureHandle& texture) {
    const auto& image = fake(texture).image();
    return frame_number(image);
}

// Runs of the real program through the wrapper tool: every run is logged,
// and a run that starts while another is alive is noted as an overlap.
class WrappedProgram {
public:
    explicit WrappedProgram(const std::filesystem::path& program)
        : program_("WRAP_PROGRAM", program.c_str()),
          log_("WRAP_LOG", (dir_ / "runs").c_str()),
          lock_("WRAP_LOCK", (dir_ / "lock").c_str()),
          overlaps_("WRAP_OVERLAPS", (dir_ / "overlaps").c_str()) {}
    std::string path() const { return testing_support::tool("wrap_tool").string(); }
    std::vector<std::string> runs() const { return lines("runs"); }
    std::vector<std::string> overlaps() const { return lines("overlaps"); }

private:
    std::vector<std::string> lines(const char* name) const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(dir_ / name)) return out;
        std::string content = testing_support::read_file(dir_ / name);
        for (auto line : text::split_lines(content))
            if (!line.empty()) out.emplace_back(line);
        return out;
    }
    testing_support::TempDir dir_;  // first: the variables below name files in it
    testing_support::ScopedEnv program_, log_, lock_, overlaps_;
};

}  // namespace preview_testing
