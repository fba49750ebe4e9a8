// The windows' edits exported by the real ffmpeg: a text box in a second
// installed font, and a size that crops the black bars away.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_exports.hpp"
#include "editor.hpp"
#include "app/ops/edit.hpp"
#include "../runner/run_support.hpp"
#include "app/ops/frame_steps.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/panels/preview_menu.hpp"
#include "app/state/choices.hpp"
#include "app/windows/frame_sizes.hpp"
#include "app/windows/text_window.hpp"
#include "engine/media/media.hpp"

namespace {

using app_testing::Editor;
using app_testing::run_tool;
using testing_support::media;
namespace menu = app::panels::preview_menu;
namespace tw = app::windows::text_window;

// The Text window's entry without the drawing: the field takes the box, then
// the intents in their order go through the one edit path.
void carry_out(app::VideoEditorApp& app, std::size_t index, std::vector<tw::Intent> intents) {
    tw::field_edits(app, index);
    app::ops::apply_intents(app, tw::in_order(std::move(intents)),
                            [index](app::VideoEditorApp& a, const tw::Intent& i) { return tw::apply(a, index, i); });
}
namespace fsz = app::windows::frame_sizes;

// The window's entry without the drawing: the fixed order, then the one edit path.
void carry_out(app::VideoEditorApp& app, std::vector<fsz::Intent> intents) {
    app::ops::apply_intents(app, fsz::in_order(std::move(intents)), fsz::apply);
}

// Runs every job; "ok" per command.
std::string export_all(Editor& e) {
    auto handle = runner::start(app_testing::runner_jobs(e.app), std::nullopt, e.context);
    std::string text;
    for (const auto& event : run_support::drain(handle))
        if (const auto* f = std::get_if<runner::RunEvent::Finished>(&event.value))
            text += run_support::outcome_text(f->outcome) + "\n";
    return text;
}

// The first frame of a file as 8-bit gray, w × h.
std::string gray_frame(const std::string& file) {
    return run_tool("ffmpeg", {"-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"})
        .stdout_bytes;
}

void open_clip(Editor& e, const testing_support::TempDir& out, const std::string& clip) {
    e.app.encode.output_dir = out.path().string();
    e.app.encode.preset = app::PRESETS.index_of("ultrafast");
    app::ops::load_media(e.app, media(clip));
    ASSERT_TRUE(e.app.session.media) << e.app.session.load_error.value_or("");
    e.app.session.in_secs = 0;
    e.app.session.out_secs = 0.4;
}

// Adds a box through the menu and types into it through the Text window;
// the file holds the first frame of the export.
std::string export_text(const std::filesystem::path& font, std::string& command) {
    Editor e;
    testing_support::TempDir out;
    open_clip(e, out, "plain.mp4");
    e.app.text.menu_target = app::MenuTarget{{0.5f, 0.5f}, std::nullopt};
    const Typeface* first = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value();
    menu::apply(e.app, menu::AddText{}, first);
    std::vector<tw::Intent> edits{tw::SetText{"Hgw Ra"}, tw::SetSize{60}};
    if (!font.empty()) edits.push_back(tw::PickFont{font});
    carry_out(e.app, 0, edits);
    EXPECT_FALSE(e.app.text.font_error) << e.app.text.font_error.value_or("");
    EXPECT_EQ(e.app.outputs.jobs.size(), 1u);
    if (e.app.outputs.jobs.empty()) return {};
    command = e.app.outputs.jobs[0].commands.back();
    EXPECT_EQ(export_all(e), "ok\n");
    return gray_frame((out.path() / e.app.outputs.jobs[0].file_name).string());
}

TEST(WindowsExport, ATextBoxInASecondFontIsDrawnInThatFont) {
    const std::filesystem::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
    std::string default_command, serif_command;
    const std::string plain = export_text({}, default_command);
    const std::string styled = export_text(serif, serif_command);
    EXPECT_THAT(default_command, ::testing::HasSubstr("DejaVuSans.ttf"));
    EXPECT_THAT(serif_command, ::testing::HasSubstr("DejaVuSerif-Bold.ttf"));
    ASSERT_EQ(plain.size(), 320u * 240u);
    ASSERT_EQ(styled.size(), plain.size());
    // Another face puts ink elsewhere: many pixels differ by far.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (std::abs(int(static_cast<unsigned char>(plain[i])) - int(static_cast<unsigned char>(styled[i]))) > 60)
            ++differing;
    EXPECT_GT(differing, 300u);
}

TEST(WindowsExport, CroppingTheBlackBarsMeasuresProposesAndCrops) {
    Editor e;
    testing_support::TempDir out;
    open_clip(e, out, "letterbox.mp4");
    auto& sizes = e.app.prefs.frame_variants;
    ASSERT_FALSE(sizes[0].aspect);  // the source-shaped size
    for (auto& size : sizes) size.enabled = false;
    sizes[0].enabled = true;
    carry_out(e.app, {fsz::SetTrimBars{0, true}});
    ASSERT_TRUE(sizes[0].trim_bars);
    EXPECT_FALSE(e.app.outputs.bars) << "the window starts no measurement itself";
    EXPECT_EQ(fsz::bars_note(e.app)->text, "Measuring the black bars between IN and OUT\u2026");

    // The loop's bar step starts the measurement and takes its result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        app::ops::keep_bars_in_step(e.app);
        if (e.app.outputs.bars && std::holds_alternative<app::BarsCheck::Finished>(e.app.outputs.bars->state)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(e.app.outputs.bars);
    const fsz::View v = fsz::view(e.app);
    ASSERT_TRUE(v.bars_note);
    EXPECT_EQ(v.bars_note->text, "Black bars left out: 30 px top and bottom");
    EXPECT_EQ(v.rows[0].summary, "crop 320\u00D7180 at 0,30  \u2192  320\u00D7180");

    ASSERT_EQ(e.app.outputs.jobs.size(), 1u);
    EXPECT_THAT(e.app.outputs.jobs[0].commands.back(), ::testing::HasSubstr("crop=320:180:0:30"));
    ASSERT_EQ(export_all(e), "ok\n");
    const std::string file = (out.path() / e.app.outputs.jobs[0].file_name).string();
    auto probe = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                                 "csv=p=0", file});
    EXPECT_EQ(probe.stdout_bytes, "320,180\n");
    // No bar is left: the top and bottom rows hold picture.
    const std::string frame = gray_frame(file);
    ASSERT_EQ(frame.size(), 320u * 180u);
    for (std::size_t row : {std::size_t(0), std::size_t(179)}) {
        long sum = 0;
        for (std::size_t x = 0; x < 320; ++x) sum += static_cast<unsigned char>(frame[row * 320 + x]);
        EXPECT_GT(sum / 320, 30) << "row " << row << " is black";
    }
}

}  // namespace
