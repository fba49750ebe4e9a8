// Commands too long for the system to start: refused by the check with a
// sentence, never only at run time ("Argument list too long").
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/spec.hpp"
#include "engine/media/media.hpp"
#include "engine/preflight/check.hpp"
#include "engine/preflight/length.hpp"
#include "engine/preflight/tokenize.hpp"
#include "test_support.hpp"

namespace {

using testing::HasSubstr;

CommandSpec with_text(std::string line) {
    CommandSpec spec;
    spec.input = "/in/clip.mp4";
    spec.output = "/out/clip_a.mp4";
    spec.start = 0;
    spec.end = 2;
    spec.preset = "medium";
    ffmpeg::TextDraw::Text text;
    text.text = std::move(line);
    text.font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    text.size = 24;
    text.w = 300;
    text.y = 40;
    spec.texts = {{text}};
    return spec;
}

// About 91,000 characters of pasted text: under the total the system takes,
// but its filter graph, escaped and in UTF-8, is one argument over 128 KiB.
std::string pasted_text() {
    const std::string phrase = "Ça coûte 5 €: l'été, c'est ça! ";  // 31 characters
    std::string text;
    for (int i = 0; i < 2936; ++i) text += phrase;
    return text;
}

TEST(CommandLength, ALongOverlayTextIsRefusedBeforeItRuns) {
    const std::string command = ffmpeg::generate_command(with_text(pasted_text()));
    const auto problem = preflight::check(command, {}).problem;
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, HasSubstr("bytes long, and the system takes at most 131072 in one argument"));
    EXPECT_THAT(*problem, testing::StartsWith("The value of -"));
    EXPECT_EQ(problem->find('\n'), std::string::npos);

    // What the check refuses, the system refuses too.
    auto arguments = runner::tokenize(command);
    auto description = media::tool_command(testing_support::real_tool("ffmpeg"));
    description.args.assign(arguments.begin() + 1, arguments.end());
    auto run = media::output_within(description);
    ASSERT_FALSE(run);
    EXPECT_THAT(run.error().text(), HasSubstr("Argument list too long"));
}

TEST(CommandLength, AnOrdinaryTextPassesTheLengthCheck) {
    const std::string command = ffmpeg::generate_command(with_text(std::string(5000, 'a')));
    EXPECT_EQ(preflight::length_problem(runner::tokenize(command)), std::nullopt);
}

}  // namespace
