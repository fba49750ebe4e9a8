/*
 * Advances the background work of the preview and the black-bar measurement by polling, so the
 * calling loop takes results as they arrive. A bars check goes from measuring to finished, and a
 * new one replaces it when IN or OUT differs from the times it was started with, inheriting the
 * last result. The preview steps share scrub_target and pending_still: the first says what the
 * scrub decoder chases and also holds back new measurements during a trim drag. Overlay fonts are
 * baked from glyph lists that only grow.
 */
#include "app/ops/frame_steps.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/ops/edit.hpp"
#include "base/text.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/media/media.hpp"

namespace app::ops {

namespace {

// The result a measurement hands to its successor: a finished one's result,
// or what a running one carried itself.
std::optional<bars::Outcome> result_to_carry(BarsCheck& check) {
    // Both branches move the result out, so the check must be dropped right afterwards, as
    // keep_bars_in_step does. A check that is not finished has to be measuring, or std::get
    // throws.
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
    // Dropped before anything is carried over, so one file's bars never become the previous result
    // of another.
    if (bars && bars->path != media->path) bars.reset();
    if (bars) {
        if (auto* measuring = std::get_if<BarsCheck::Measuring>(&bars->state)) {
            // A worker gone without a result reads as "the measurement stopped".
            if (auto result = measuring->measurement.poll()) {
                // This assignment destroys the Measuring that `measuring` points to, so the
                // pointer must not be read after it.
                bars->state = BarsCheck::Finished{std::move(*result)};
                settle(app, changed::outputs);
            }
        }
    }
    // While a trim marker is dragged the frame after the drag decides.
    auto target = app.preview.scrub_target;
    // Stands below the polling, so a measurement that ends during a drag is still taken; only
    // starting a new one waits.
    if (target == ScrubTarget::In || target == ScrubTarget::Out) return;
    // Exact comparison: any move of IN or OUT measures again.
    bool due = !bars || bars->in_secs != app.session.in_secs || bars->out_secs != app.session.out_secs;
    // A check is compared with the times it was started with, whether it is running or finished:
    // measured for 0 to 10, it is due again once OUT is 9.5.
    if (!due) return;
    const auto& variants = app.prefs.frame_variants;
    // When no frame size trims bars, the existing check and its result stay. Since the times still
    // differ, switching trimming on later starts the measurement at the next call.
    if (std::none_of(variants.begin(), variants.end(), [](const auto& v) { return v.trim_bars; })) return;

    std::optional<bars::Outcome> previous;
    // Has to come before the reset, which destroys the result and cancels a running measurement.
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
    // NotReady keeps the flag set, so the step is tried again at the next call; any other outcome
    // ends the stepping.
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
    // Runs after the scrub decoder's poll, so a still that arrived in this call can be shown at
    // once.
    settle_pending_still(app);
}

std::vector<char32_t> overlay_glyphs(const Typeface& face, std::span<const TextBox> texts) {
    std::vector<char32_t> glyphs{U' '};  // never an empty list
    for (char32_t c = 0x21; c < 0x7F; ++c)
        if (face.glyph(c) != 0) glyphs.push_back(c);
    for (const TextBox& box : texts) {
        // Typefaces are matched by path, so boxes holding different objects for one font file
        // still count together.
        if (!box.typeface || box.typeface->path != face.path) continue;
        for (char32_t c : text::to_utf32(box.text))
            if (c >= 0x7F && face.glyph(c) != 0) glyphs.push_back(c);
    }
    // A letter used twice was added twice. register_overlay_fonts needs the list ascending and
    // without repeats for its binary search and its union.
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    return glyphs;
}

void register_overlay_fonts(VideoEditorApp& app) {
    auto& registered = app.text.ui_fonts;
    bool bake = false;
    for (const TextBox& box : app.text.texts) {
        if (!box.typeface) continue;
        auto font = std::find_if(registered.begin(), registered.end(),
                                 [&](const OverlayFont& f) { return f.face->path == box.typeface->path; });
        bool missing = font == registered.end();
        // The new entry has no glyphs yet. The insertion may move the list's storage, so `font` is
        // taken from its return value.
        if (missing) font = registered.insert(registered.end(), OverlayFont{box.typeface, {}});
        const Typeface& face = *font->face;
        for (char32_t c : text::to_utf32(box.text)) {
            if (missing) break;
            // A character the typeface lacks has glyph 0 and does not count as missing; otherwise
            // it would cause a new bake at every call.
            missing = face.glyph(c) != 0 && !std::binary_search(font->glyphs.begin(), font->glyphs.end(), c);
        }
        if (!missing) continue;
        // What was baked stays: deleting and typing a letter again bakes nothing.
        std::vector<char32_t> glyphs = overlay_glyphs(face, app.text.texts);
        std::vector<char32_t> merged;
        // Baked a and b with wanted b and c gives a, b and c, still in ascending order.
        std::set_union(font->glyphs.begin(), font->glyphs.end(), glyphs.begin(), glyphs.end(),
                       std::back_inserter(merged));
        font->glyphs = std::move(merged);
        bake = true;
    }
    if (!bake || !app.ctx) return;
    // Starts from the interface's own fonts and adds every registered typeface again, not just the
    // new one, because the whole set is handed over in one piece.
    ports::FontDefinitions definitions = fonts::ui_definitions();
    for (const OverlayFont& font : registered) {
        std::string key = font.face->key();
        // Typefaces live for the whole process: the atlas may read the bytes in place.
        std::shared_ptr<const std::vector<unsigned char>> bytes(std::shared_ptr<void>(), &font.face->data);
        // `bytes` has an empty owner: it points at the face's data but neither keeps it alive nor
        // frees it.
        ports::FontData data{std::move(bytes)};
        data.glyphs = font.glyphs;
        definitions.font_data[key] = std::move(data);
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
            // An awaited still wins over the hovered time, and it is the only request that also
            // passes the time now shown.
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
