#include "app/ops/frame_steps.hpp"

#include <algorithm>
#include <utility>

#include "app/ops/edit.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/media/media.hpp"

namespace app::ops {

namespace {

// The result a measurement hands to its successor: a finished one's result,
// or what a running one carried itself.
std::optional<bars::Outcome> result_to_carry(BarsCheck& check) {
    if (auto* finished = std::get_if<BarsCheck::Finished>(&check.state)) return std::move(finished->result);
    return std::move(std::get<BarsCheck::Measuring>(check.state).previous);
}

}  // namespace

void keep_bars_in_step(VideoEditorApp& app) {
    auto& bars = app.outputs.bars;
    const auto& media = app.session.media;
    if (!media) {
        bars.reset();  // cancels a running measurement
        return;
    }
    if (bars && bars->path != media->path) bars.reset();
    if (bars) {
        if (auto* measuring = std::get_if<BarsCheck::Measuring>(&bars->state)) {
            // A worker gone without a result reads as "the measurement stopped".
            if (auto result = measuring->measurement.poll()) {
                bars->state = BarsCheck::Finished{std::move(*result)};
                settle(app, changed::outputs);
            }
        }
    }
    // While a trim marker is dragged the frame after the drag decides.
    auto target = app.preview.scrub_target;
    if (target == ScrubTarget::In || target == ScrubTarget::Out) return;
    // Exact comparison: any move of IN or OUT measures again.
    bool due = !bars || bars->in_secs != app.session.in_secs || bars->out_secs != app.session.out_secs;
    if (!due) return;
    const auto& variants = app.prefs.frame_variants;
    if (std::none_of(variants.begin(), variants.end(), [](const auto& v) { return v.trim_bars; })) return;

    std::optional<bars::Outcome> previous;
    if (bars) previous = result_to_carry(*bars);
    bars.reset();
    std::optional<std::string> configured;
    if (!app.prefs.ffmpeg_path.empty()) configured = app.prefs.ffmpeg_path;
    std::shared_ptr<const media::FrameIndex> seek_index;
    if (!media->seeks_by_key_frame) seek_index = app.session.frame_index;
    auto measurement = bars::Measurement::start(media::resolve_tool("ffmpeg", configured), media->path, media->width,
                                                media->height, app.session.in_secs, app.session.out_secs,
                                                media->duration, media->fps, app.ctx, std::move(seek_index));
    bars.emplace(BarsCheck{BarsCheck::Measuring{std::move(measurement), std::move(previous)}, media->path,
                           app.session.in_secs, app.session.out_secs});
}

void poll_preview(VideoEditorApp& app) {
    auto& preview = app.preview;
    auto& player = preview.player;
    if (player.end_frame) player.set_out_point(app.session.out_secs);  // dragging OUT moves the stop point
    player.poll(app.ctx);
    if (preview.stepping) preview.stepping = player.step_on(app.ctx) == player::StepOutcome::NotReady;
    if (app.session.media) {
        std::vector<std::pair<std::uint32_t, float>> gains;
        gains.reserve(app.audio.tracks.size());
        for (const auto& track : app.audio.tracks)
            gains.emplace_back(static_cast<std::uint32_t>(track.stream), track.settings.volume);
        player.set_track_gains(gains);  // an unchanged list costs nothing
    }
    preview.thumbs.poll(app.ctx);
    preview.scrub.poll(app.ctx);
    settle_pending_still(app);
}

void register_overlay_fonts(VideoEditorApp& app) {
    auto& registered = app.text.ui_fonts;
    std::size_t before = registered.size();
    for (const TextBox& box : app.text.texts) {
        if (!box.typeface) continue;
        bool known = std::any_of(registered.begin(), registered.end(),
                                 [&](const Typeface* face) { return face->path == box.typeface->path; });
        if (!known) registered.push_back(box.typeface);
    }
    if (registered.size() == before || !app.ctx) return;
    ports::FontDefinitions definitions = fonts::ui_definitions();
    for (const Typeface* face : registered) {
        std::string key = face->key();
        // Typefaces live for the whole process: the atlas may read the bytes in place.
        std::shared_ptr<const std::vector<unsigned char>> bytes(std::shared_ptr<void>(), &face->data);
        definitions.font_data[key] = ports::FontData{std::move(bytes)};
        definitions.families[key] = {key};
    }
    app.ctx->set_fonts(std::move(definitions));
    app.ctx->request_repaint();
}

void send_scrub_request(VideoEditorApp& app) {
    auto& preview = app.preview;
    auto& scrub = preview.scrub;
    switch (preview.scrub_target) {
        case ScrubTarget::In: scrub.chase(app.session.in_secs, std::nullopt, app.ctx); break;
        case ScrubTarget::Out: scrub.chase(app.session.out_secs, std::nullopt, app.ctx); break;
        case ScrubTarget::Playhead: scrub.chase(preview.player.position, std::nullopt, app.ctx); break;
        case ScrubTarget::Hover:
            if (preview.pending_still) {
                scrub.chase(*preview.pending_still, preview.player.shown_time, app.ctx);
            } else if (preview.hover_time) {
                scrub.chase(*preview.hover_time, std::nullopt, app.ctx);
            } else {
                scrub.idle();
            }
            break;
    }
}

}  // namespace app::ops
