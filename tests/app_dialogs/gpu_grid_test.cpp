// The GPU encoders grid: cell text, colour and hover per family, and the
// real reasons of this machine, which has no GPU encoder that works.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/ops/tool_check.hpp"
#include "app/panels/codec_choosers.hpp"
#include "app/state/choices.hpp"
#include "app/windows/gpu_grid.hpp"
#include "test_support.hpp"
#include "tool_check_wait.hpp"

namespace {
namespace gpu_grid = app::windows::gpu_grid;


HwStatus works(bool ten) { return {HwStatus::Works{ten}}; }
HwStatus fails(std::string reason) { return {HwStatus::Fails{std::move(reason)}}; }
HwStatus absent() { return {HwStatus::Absent{}}; }
HwStatus checking() { return {HwStatus::NotChecked{}}; }

TEST(GpuGrid, CellPerFamilyState) {
    const gpu_grid::Family& nvenc = gpu_grid::families[0];
    struct Case {
        const char* name;
        HwStatus h264, hevc;
        std::string text;
        app::ui::Rgba colour;
        std::string hover;
    };
    const Case cases[] = {
        {"one fails, the other works 10-bit", fails("Cannot load libcuda.so.1 (no driver)"), works(true),
         "hevc_nvenc (10-bit)", app::panels::green,
         "h264_nvenc: Cannot load libcuda.so.1 (no driver)\nhevc_nvenc: works, 8- and 10-bit"},
        {"both work 8-bit", works(false), works(false), "h264_nvenc, hevc_nvenc", app::panels::green,
         "h264_nvenc: works, 8-bit only\nhevc_nvenc: works, 8-bit only"},
        {"one still checking", checking(), fails("x"), "checking\u2026", app::panels::grey(150),
         "h264_nvenc: checking\u2026\nhevc_nvenc: x"},
        {"reason cut before ' ('", fails("No NVENC capable devices found (error -12)"), absent(),
         "No NVENC capable devices found", app::panels::grey(150),
         "h264_nvenc: No NVENC capable devices found (error -12)\nhevc_nvenc: not in this FFmpeg build"},
        {"absent then failing: the failure shows", absent(), fails("Device open failed"), "Device open failed",
         app::panels::grey(150), "h264_nvenc: not in this FFmpeg build\nhevc_nvenc: Device open failed"},
        {"reason starting with ' ('", fails(" (nothing)"), fails("later"), "", app::panels::grey(150),
         "h264_nvenc:  (nothing)\nhevc_nvenc: later"},
        {"both absent", absent(), absent(), "not in this FFmpeg build", app::panels::grey(150),
         "h264_nvenc: not in this FFmpeg build\nhevc_nvenc: not in this FFmpeg build"},
    };
    for (const Case& c : cases) {
        auto cell = gpu_grid::cell(nvenc, {{"h264_nvenc", c.h264}, {"hevc_nvenc", c.hevc}});
        EXPECT_EQ(cell.title, "NVIDIA NVENC") << c.name;
        EXPECT_EQ(cell.text, c.text) << c.name;
        EXPECT_EQ(cell.colour, c.colour) << c.name;
        EXPECT_EQ(cell.hover, c.hover) << c.name;
    }
}

TEST(GpuGrid, BeforeTheGpuResultsTheListingDecides) {
    ToolCheck check;
    check.encoders = NameSet{"libx264", "h264_nvenc", "h264_qsv", "hevc_qsv"};
    auto cells = gpu_grid::cells(check);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].text, "checking\u2026");
    EXPECT_EQ(cells[1].text, "checking\u2026");
    EXPECT_EQ(cells[2].text, "not in this FFmpeg build");
    EXPECT_EQ(cells[2].title, "AMD AMF");

    ToolCheck cannot_run;  // no listing, an empty result list
    cannot_run.hardware.emplace();
    for (const auto& cell : gpu_grid::cells(cannot_run)) EXPECT_EQ(cell.text, "not in this FFmpeg build") << cell.title;
}

// A program that exits 0 to everything would pass every test encode; it does
// not answer as ffmpeg does, so none runs and no GPU encoder is offered.
TEST(GpuGrid, AProgramThatIsNotFfmpegShowsNoWorkingEncoder) {
    app::VideoEditorApp app;
    app.ctx = std::make_shared<testing_support::FakeContext>();
    app.prefs.ffmpeg_path = "/bin/true";
    app::ops::start_tool_check(app);
    app_testing::wait_for_tool_check(app, std::chrono::seconds(120));
    ASSERT_TRUE(app.tools.tool_check && app.tools.tool_check->hardware) << "the check did not end";
    const ToolCheck& check = *app.tools.tool_check;
    EXPECT_EQ(check.not_answering(), "ffmpeg");
    EXPECT_TRUE(check.hardware->empty());
    for (const auto& cell : gpu_grid::cells(check)) {
        EXPECT_EQ(cell.text, "not in this FFmpeg build") << cell.title;
        EXPECT_NE(cell.colour, app::panels::green) << cell.title;
    }
    const auto rows = app::panels::codec_choosers::video_codec_rows(&check, app::VIDEO_CODECS.index_of("libx264"));
    EXPECT_TRUE(rows.hardware.empty());
}

TEST(GpuGrid, RealReasonsOfThisMachineAreCutBeforeTheirDetail) {
    app::VideoEditorApp app;
    app.ctx = std::make_shared<testing_support::FakeContext>();
    app::ops::start_tool_check(app);
    app_testing::wait_for_tool_check(app, std::chrono::seconds(180));
    ASSERT_TRUE(app.tools.tool_check && app.tools.tool_check->hardware) << "the check did not end";
    const ToolCheck& check = *app.tools.tool_check;
    auto cells = gpu_grid::cells(check);
    for (std::size_t row = 0; row < 2; ++row) {  // NVENC and Quick Sync are in Debian's build, and fail here
        const std::string encoder(gpu_grid::families[row].encoders[0]);
        auto status = check.hardware_status(encoder);
        const auto* failure = std::get_if<HwStatus::Fails>(&status.value);
        ASSERT_NE(failure, nullptr) << encoder;
        EXPECT_EQ(cells[row].text, failure->reason.substr(0, failure->reason.find(" ("))) << encoder;
        EXPECT_EQ(cells[row].text.find(" ("), std::string::npos) << cells[row].text;
        EXPECT_FALSE(cells[row].text.empty()) << encoder << ": " << failure->reason;
        EXPECT_EQ(cells[row].hover.substr(0, encoder.size() + 2 + failure->reason.size()),
                  encoder + ": " + failure->reason);
    }
    EXPECT_EQ(cells[2].text, "not in this FFmpeg build");
}

}  // namespace
