/*
 * Runs the tool check on its own thread and brings the findings into the application state through
 * a channel. The thread sends the state of the tools first, so that it can be used while the test
 * encodes still run, and the hardware results second. The interface thread polls for both, and
 * app.tools.tool_rx being set is what marks a check as in progress. The thread works on its own
 * copies and never touches the application state.
 */
#include "app/ops/tool_check.hpp"

#include "app/ops/edit.hpp"
#include "engine/ffmpeg/files.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "platform/thread.hpp"

namespace app::ops {

namespace {

std::string_view default_preset(std::string_view encoder) {
    auto family = GpuApi::of(encoder);
    if (!family) return "";
    switch (family->value()) {
        case GpuApi::Nvenc: return "p4";
        case GpuApi::Qsv: return "medium";
        case GpuApi::Amf: return "balanced";
    }
    return "";
}

std::optional<std::string> configured(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return path;
}

template <std::size_t N>
std::vector<std::string> names(const std::array<std::string_view, N>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

void run_check(const channel::Sender<ToolProbe>& sender, const std::optional<std::string>& ffmpeg,
               const std::optional<std::string>& ffprobe, const ports::ContextHandle& context) {
    auto muxer_names = ffmpeg::required_muxers();
    ToolCheck check = media::check_tools(ffmpeg, ffprobe, names(required_encoders), names(required_filters),
                                         std::vector<std::string>(muxer_names.begin(), muxer_names.end()));
    // The test list and the answer are both taken from check before it is moved into the message.
    auto tests = gpu_test_list(check);
    // A program that does not answer as ffmpeg does would pass every test encode.
    const bool testable = check.ffmpeg_answers();
    if (!sender.send(ToolProbe{ToolProbe::Tools{std::move(check)}})) return;  // a newer check took over
    if (context) context->request_repaint();
    // Stays empty when the program can't be tested. The message goes out regardless, because its
    // arrival is what ends the check on the receiving side.
    std::vector<std::pair<std::string, HwSupport>> results;
    if (testable) results = media::probe_hardware(ffmpeg, tests);
    (void)sender.send(ToolProbe{ToolProbe::Hardware{std::move(results)}});
    if (context) context->request_repaint();
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> gpu_test_list(const ToolCheck& check) {
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    for (std::string_view name : gpu_encoders) {
        // An unknown listing skips nothing, so all six names are kept; a listing whose only GPU
        // encoder is h264_nvenc leaves one entry.
        if (check.encoders && !check.encoders->contains(name)) continue;
        list.emplace_back(std::string(name), ffmpeg::video_quality_args(name, 23, default_preset(name)));
    }
    return list;
}

void start_tool_check(VideoEditorApp& app) {
    auto [sender, receiver] = channel::make<ToolProbe>();
    // Assigning destroys the old receiver, so an older thread's sends fail; if it has not sent its
    // tools yet, it also skips its test encodes.
    app.tools.tool_rx = std::move(receiver);
    // The paths and the context are captured by value, since the detached thread can outlive app.
    platform::spawn("", [sender = std::move(sender), ffmpeg = configured(app.prefs.ffmpeg_path),
                         ffprobe = configured(app.prefs.ffprobe_path), context = app.ctx] {
        run_check(sender, ffmpeg, ffprobe, context);
    }).detach();
}

void take_tool_probe(VideoEditorApp& app) {
    if (!app.tools.tool_rx) return;
    auto received = app.tools.tool_rx->try_recv();
    // Taking the hardware results drops the receiver, so a closed channel is seen here only when
    // the thread ended without delivering them. An empty result list is then filled in, so that
    // hardware does not stay unset.
    if (received.closed()) {
        app.tools.tool_rx.reset();
        if (app.tools.tool_check && !app.tools.tool_check->hardware) app.tools.tool_check->hardware.emplace();
        return;
    }
    if (!received.has_value()) return;
    std::visit(
        [&](auto& message) {
            using T = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<T, ToolProbe::Tools>) {
                app.tools.tool_check = std::move(message.check);
                // A measurement that failed gets another try with the new tools.
                auto& bars = app.outputs.bars;
                if (bars) {
                    auto* finished = std::get_if<BarsCheck::Finished>(&bars->state);
                    if (finished && std::holds_alternative<bars::Failure>(finished->result)) bars.reset();
                }
            } else {
                app.tools.tool_rx.reset();
                if (app.tools.tool_check) app.tools.tool_check->hardware = std::move(message.results);
            }
        },
        received.value->message);
    settle(app, changed::outputs);  // what the encoders can do changed
    // The GPU results come without any input: ask for the frame that takes them.
    if (app.tools.tool_rx && app.ctx) app.ctx->request_repaint();
}

}  // namespace app::ops
