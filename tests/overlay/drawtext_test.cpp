// The layout against the real ffmpeg: each laid-out line drawn by drawtext at
// its computed baseline puts its ink where the layout says.
#include <algorithm>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "../fonts/font_files.hpp"
#include "engine/framing/framing.hpp"
#include "engine/media/media.hpp"
#include "engine/overlay/overlay.hpp"
#include "test_support.hpp"

namespace {

using ffmpeg::TextDraw;

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Bounding box of bright pixels in rows [from, to).
Ink ink(const std::string& gray, int width, int from, int to) {
    Ink box;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(gray[static_cast<std::size_t>(y * width + x)]) > 96) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(Drawtext, InkLandsWhereTheLayoutPutsEachLine) {
    const int W = 640, H = 360;
    auto t = fonts::load(font_files::dejavu_sans);
    ASSERT_TRUE(t) << t.error();
    const Typeface& face = *t.value();

    // Two words that wrap onto two lines, left aligned, no outline.
    TextBox box;
    box.typeface = &face;
    box.text = "Hello world";
    box.x = 0.1f;
    box.y = 0.2f;
    box.w = 0.5f;
    box.size = 0.2f;
    box.outline = false;
    box.align = ffmpeg::TextAlign::Left;
    ASSERT_EQ(box.lines(float(W) / H), (std::vector<std::string>{"Hello", "world"}));
    auto items = box.draws(W, H, framing::OutputFrame{W, H, 0, 0, W, H});
    ASSERT_EQ(items.size(), 2u);

    std::string graph;
    for (const auto& item : items) {
        const auto& line = std::get<TextDraw::Text>(item.item);
        if (!graph.empty()) graph += ",";
        graph += fmt::format("drawtext=fontfile='{}':expansion=none:text='{}':fontsize={}:fontcolor=0xFFFFFF:x={}:y={}-ascent",
                             line.font_path, line.text, line.size, line.x, line.y);
    }
    media::ProcessDescription run;
    run.program = testing_support::real_tool("ffmpeg").string();
    run.args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", fmt::format("color=c=black:s={}x{}:d=1", W, H),
                "-frames:v", "1", "-vf", graph, "-f", "rawvideo", "-pix_fmt", "gray", "-"};
    run.stdin_mode = platform::Stdio::Null;
    run.stdout_mode = platform::Stdio::Pipe;
    run.stderr_mode = platform::Stdio::Pipe;
    auto out = media::output_within(run, std::chrono::seconds(60));
    ASSERT_TRUE(out) << out.error().text();
    ASSERT_EQ(out->status, 0) << out->stderr_bytes;
    ASSERT_EQ(out->stdout_bytes.size(), static_cast<std::size_t>(W * H));

    const float line_px = face.line_em() * static_cast<float>(std::get<TextDraw::Text>(items[0].item).size);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& line = std::get<TextDraw::Text>(items[i].item);
        const float size = static_cast<float>(line.size);
        const float width = face.measure_em(line.text) * size;
        // Each line's own band: from its top (baseline - ascent) one line high.
        int from = static_cast<int>(line.y - face.ascent_em() * size);
        Ink got = ink(out->stdout_bytes, W, std::max(from, 0), std::min(static_cast<int>(from + line_px), H));
        SCOPED_TRACE(line.text);
        ASSERT_GE(got.right, 0);
        // Neither word has descenders: the ink sits on the baseline.
        EXPECT_NEAR(got.bottom, line.y, 3.0);
        EXPECT_GE(got.top, line.y - face.ascent_em() * size - 2);
        // The ink lies inside the measured advances, short of them only by
        // the side bearings of the first and last letters.
        const float bearing = 0.12f * size;
        EXPECT_GE(got.left, line.x - 1);
        EXPECT_LE(got.left, line.x + bearing);
        EXPECT_LE(got.right, line.x + width + 1);
        EXPECT_GE(got.right, line.x + width - bearing);
        EXPECT_LE(got.right, line.x + box.w * W);  // inside the box, as wrapped
    }
}

}  // namespace
