// Commands that open the source before IN: where the input seek and the rest
// up to IN go in each output mode, and how they read back.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ffmpeg/command.hpp"
#include "engine/preflight/check.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"
#include "test_support.hpp"

namespace {

using Views = std::vector<std::string_view>;

std::vector<std::string_view> values_of(const preflight::File& file, std::string_view name) {
    std::vector<std::string_view> values;
    for (const auto& opt : file.options)
        if (opt.name == name && opt.spec.empty()) values.push_back(opt.value.value_or("<none>"));
    return values;
}

struct Case {
    const char* name;
    OutputMode mode;
    std::string video_codec;
    double start;
    double input_seek;
    Views input_ss, input_t, output_ss;
    std::string trim;  // the front of the video chain; empty: none
};

TEST(InputSeek, TheSeekAndTheRestGoWhereEachModeNeedsThem) {
    const OutputMode gif = OutputMode::Gif{};
    const OutputMode webp = OutputMode::WebP{};
    const Case cases[] = {
        // The seek is rounded down to whole milliseconds, the rest makes up IN as written.
        {"encode", OutputMode::Video{}, "libx264", 5.28, 3.4619, {"00:00:03.461"}, {}, {"00:00:01.819"}, ""},
        {"audio only", OutputMode::AudioOnly{}, "libx264", 5.28, 3.5, {"00:00:03.500"}, {}, {"00:00:01.780"}, ""},
        // Animations trim at the front of their chain; their input length takes in the rest.
        {"gif", gif, "libx264", 5.28, 3.5, {"00:00:03.500"}, {"00:00:03.780"}, {}, "trim=start=1.780,setpts=PTS-1.780/TB,fps=15,"},
        {"webp", webp, "libx264", 5.28, 3.5, {"00:00:03.500"}, {}, {}, "trim=start=1.780,setpts=PTS-1.780/TB,fps=15"},
        // Opened at the start, the seek is 1 ms, so that the times count from the container's start.
        {"from the start", OutputMode::Video{}, "libx264", 2.0, 0.0, {"00:00:00.001"}, {}, {"00:00:01.999"}, ""},
        // A copy opens at the very start: it drops what is decoded before its own start.
        {"copy from the start", OutputMode::Video{}, "copy", 2.0, 0.0, {"00:00:00.000"}, {}, {"00:00:02.000"}, ""},
        // Nothing to drop: no second seek.
        {"at IN", OutputMode::Video{}, "libx264", 3.5, 3.5, {"00:00:03.500"}, {}, {}, ""},
        {"IN 0", OutputMode::Video{}, "libx264", 0.0, 0.0, {"00:00:00.000"}, {}, {}, ""},
        // A seek past IN is held to it.
        {"seek after IN", OutputMode::Video{}, "libx264", 3.0, 4.0, {"00:00:03.000"}, {}, {}, ""},
        {"gif at IN", gif, "libx264", 3.5, 3.5, {"00:00:03.500"}, {"00:00:02.000"}, {}, "fps=15,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandSpec spec;
        spec.mode = c.mode;
        spec.video_codec = c.video_codec;
        spec.input = testing_support::media("fnum_g12.ts").string();
        spec.output = c.mode.is<OutputMode::Gif>() ? "/tmp/out.gif" : c.mode.is<OutputMode::WebP>() ? "/tmp/out.webp"
                      : c.mode.is<OutputMode::AudioOnly>()                   ? "/tmp/out.mp3"
                                                                             : "/tmp/out.mp4";
        spec.start = c.start;
        spec.end = c.start + 2.0;
        spec.input_seek = c.input_seek;
        spec.tracks = {AudioTrack{{}, 0}};
        if (c.mode.is<OutputMode::AudioOnly>()) spec.audio_codec = "libmp3lame";
        const std::string command = ffmpeg::generate_command(spec);
        SCOPED_TRACE(command);
        const std::vector<std::string> args = runner::tokenize(command);
        EXPECT_EQ(runner::tokenize(ffmpeg::flatten_command(command)), args);
        const auto inv = preflight::Invocation::parse(args);
        ASSERT_EQ(inv.inputs.size(), 1u);
        ASSERT_EQ(inv.outputs.size(), 1u);
        EXPECT_EQ(values_of(inv.inputs[0], "ss"), c.input_ss);
        EXPECT_EQ(values_of(inv.inputs[0], "t"), c.input_t);
        EXPECT_EQ(values_of(inv.outputs[0], "ss"), c.output_ss);
        EXPECT_EQ(values_of(inv.outputs[0], "t"), Views{"00:00:02.000"});
        const auto chain = inv.outputs[0].simple_filter(false);
        if (c.trim.empty()) {
            EXPECT_TRUE(!chain || chain->find("trim") == std::string_view::npos);
        } else {
            ASSERT_TRUE(chain);
            EXPECT_EQ(chain->substr(0, c.trim.size()), c.trim);
        }
        // The check needs the filters it uses, and passes the command.
        const auto filters = ffmpeg::filters_in_use(spec);
        EXPECT_EQ(std::find(filters.begin(), filters.end(), "trim") != filters.end(), !c.trim.empty() && c.trim[0] == 't');
        EXPECT_EQ(preflight::check(command, {}).problem, std::nullopt);
    }
}

TEST(InputSeek, WithoutItTheCommandIsWhatItWas) {
    CommandSpec spec;
    spec.input = "/media/clip.mp4";
    spec.output = "/out/clip.gif";
    spec.mode = OutputMode::Gif{};
    spec.start = 5;
    spec.end = 7;
    const std::string command = ffmpeg::generate_command(spec);
    EXPECT_EQ(command.find("trim"), std::string::npos);
    // The invocation views the arguments: they must outlive it.
    const auto args = runner::tokenize(command);
    const auto inv = preflight::Invocation::parse(args);
    EXPECT_EQ(values_of(inv.inputs[0], "ss"), Views{"00:00:05.000"});
    EXPECT_EQ(values_of(inv.inputs[0], "t"), Views{"00:00:02.000"});
    EXPECT_EQ(values_of(inv.outputs[0], "ss"), Views{});
}

}  // namespace
