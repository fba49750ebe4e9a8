/*
 * Opens a queued batch for editing again and later returns to the work it displaced. A snapshot of
 * the editor's state is stored as a Recipe: opening a batch first stashes a snapshot of the
 * current work, then writes the batch's own recipe into the state, and closing writes the stash
 * back. What is open, and what to go back to, lives in app.queue.reopened, while messages for the
 * user go to app.queue.notice. Whether an opened batch was changed is judged by comparing the
 * current jobs' commands with those of its queue items, and that answer guards both switching
 * batches and updating the queue.
 */
#include "app/ops/reopen.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/ops/adopt_media.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/playback.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/seek.hpp"
#include "base/text.hpp"
#include "base/time_code.hpp"
#include "platform/path.hpp"

namespace app {

// Lists each frame size that the recipe has a job for but the queue no longer holds, without
// duplicates. Jobs with sizes 0, 2 and 2 against a queue holding only 0 give {2}. Jobs without a
// size are skipped, as there is no size to untick for them.
std::vector<std::size_t> drop_removed_sizes(std::span<const OutputJob> recipe_jobs,
                                            std::span<const std::optional<std::size_t>> queued) {
    std::vector<std::size_t> dropped;
    for (const OutputJob& job : recipe_jobs) {
        if (!job.variant) continue;
        if (std::find(queued.begin(), queued.end(), job.variant) != queued.end()) continue;
        if (std::find(dropped.begin(), dropped.end(), *job.variant) == dropped.end()) dropped.push_back(*job.variant);
    }
    return dropped;
}

// Positions are counted from 1, and only the first and last matter: items at indexes 2 to 4 read
// "queue items 3–5".
std::string batch_name(std::span<const QueueItem> items, std::uint64_t batch) {
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].batch != batch) continue;
        if (!first) first = i + 1;
        last = i + 1;
    }
    if (!first) return "queue item";
    if (*first == *last) return fmt::format("queue item {}", *first);
    return fmt::format("queue items {}\u2013{}", *first, *last);
}

}  // namespace app

namespace app::ops {

namespace {

// The range from the first to the last item of a batch; empty when none.
std::pair<std::size_t, std::size_t> batch_range(const std::vector<QueueItem>& items, std::uint64_t batch) {
    // The result is half-open: a batch at indexes 2 and 3 gives {2, 4}. No index equals
    // items.size(), so it can stand for "not found yet".
    std::size_t first = items.size(), end = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].batch != batch) continue;
        if (first == items.size()) first = i;
        end = i + 1;
    }
    if (first == items.size()) return {items.size(), items.size()};
    return {first, end};
}

std::optional<std::string> configured(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<Recipe> recipe(const VideoEditorApp& app) {
    if (!app.session.media) return std::nullopt;
    const MediaInfo& media = *app.session.media;
    const EncodeChoices& e = app.encode;
    Recipe r;
    r.source = media.path;
    r.in_secs = app.session.in_secs;
    r.out_secs = app.session.out_secs;
    r.playhead = app.preview.player.position;
    r.view = app.view;
    r.output_dir = e.output_dir;
    r.frame_variants = app.prefs.frame_variants;
    r.texts = app.text.texts;
    r.tracks = app.audio.tracks;
    r.sidechain = app.audio.sidechain;
    r.arnndn_model_paths = app.prefs.arnndn_model_paths;
    r.jobs = app.outputs.jobs;
    r.selected_job = app.outputs.selected_job;
    // A bars measurement is saved only if it has finished and was made for this very file, IN and
    // OUT. The picture size goes with it, so that restore can tell whether it still fits the file.
    if (const auto& bars = app.outputs.bars) {
        const auto* finished = std::get_if<BarsCheck::Finished>(&bars->state);
        if (finished && bars->path == media.path && bars->in_secs == r.in_secs && bars->out_secs == r.out_secs)
            r.bars = RecipeBars{finished->result, media.width, media.height};
    }
    r.container = e.container;
    r.video_codec = e.video_codec;
    r.audio_codec = e.audio_codec;
    r.preset = e.preset;
    r.nvenc_preset = e.nvenc_preset;
    r.qsv_preset = e.qsv_preset;
    r.amf_quality = e.amf_quality;
    r.gif_dither = e.gif_dither;
    r.gif_palette = e.gif_palette;
    r.crf = e.crf;
    r.gif_colors = e.gif_colors;
    r.webp_quality = e.webp_quality;
    r.webp_effort = e.webp_effort;
    r.two_pass_size_mb = e.two_pass_size_mb;
    r.anim_fps = e.anim_fps;
    r.apply_tonemapping = e.apply_tonemapping;
    r.faststart = e.faststart;
    r.two_pass_enabled = e.two_pass_enabled;
    r.anim_loop = e.anim_loop;
    r.webp_lossless = e.webp_lossless;
    return r;
}

// Writes a recipe into the state and returns an error text, or nothing on success. Both error
// returns come before adopt_media and the assignments below, so a failed restore leaves the
// session and the encode choices as they were.
std::optional<std::string> restore(VideoEditorApp& app, Recipe r) {
    const bool same_file = app.session.media && app.session.media->path == r.source;
    if (!same_file) {
        // With an error code passed in, is_regular_file answers false for an unreachable path
        // instead of throwing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(r.source, error))
            return fmt::format("{} is no longer there", platform::path_text(r.source));
        sync_player_ffmpeg_path(app);
        auto probed = MediaInfo::probe(r.source, configured(app.prefs.ffprobe_path));
        if (!probed) return std::move(probed).error();
        adopt_media(app, r.source, std::move(probed).value());
    }
    Session& session = app.session;
    // The file may be shorter now than when the recipe was saved. OUT is limited to the duration
    // first and IN to that OUT, so IN can't pass OUT: 11 to 12 s in a 10 s file becomes 10 to 10.
    // An unknown duration sets no limit.
    const double d = session.media ? session.media->duration : std::nan("");
    session.out_secs = std::isnan(d) ? r.out_secs : std::fmin(r.out_secs, d);
    session.in_secs = std::fmin(r.in_secs, session.out_secs);
    session.in_text = time_code::format_duration(session.in_secs);
    session.out_text = time_code::format_duration(session.out_secs);

    EncodeChoices& e = app.encode;
    e.output_dir = r.output_dir;
    e.crf = r.crf;
    e.container = r.container;
    e.video_codec = r.video_codec;
    e.audio_codec = r.audio_codec;
    e.preset = r.preset;
    e.nvenc_preset = r.nvenc_preset;
    e.qsv_preset = r.qsv_preset;
    e.amf_quality = r.amf_quality;
    e.gif_dither = r.gif_dither;
    e.gif_palette = r.gif_palette;
    e.two_pass_size_mb = r.two_pass_size_mb;
    e.anim_fps = r.anim_fps;
    e.gif_colors = r.gif_colors;
    e.webp_quality = r.webp_quality;
    e.webp_effort = r.webp_effort;
    e.apply_tonemapping = r.apply_tonemapping;
    e.faststart = r.faststart;
    e.two_pass_enabled = r.two_pass_enabled;
    e.anim_loop = r.anim_loop;
    e.webp_lossless = r.webp_lossless;
    app.prefs.frame_variants = std::move(r.frame_variants);
    app.preview.crop_drag.reset();

    // The exact comparison is deliberate: if IN or OUT was shortened above, the measurement covers
    // a different range and is not reused.
    if (r.bars && session.media && session.in_secs == r.in_secs && session.out_secs == r.out_secs &&
        session.media->width == r.bars->width && session.media->height == r.bars->height) {
        // Replacing a measurement in progress cancels it.
        app.outputs.bars = BarsCheck{BarsCheck::Finished{std::move(r.bars->result)}, r.source, session.in_secs,
                                     session.out_secs};
    }

    app.text.texts = std::move(r.texts);
    app.text.selected_text.reset();
    app.text.text_drag.reset();
    app.text.menu_target.reset();
    app.preview.scrub_target = ScrubTarget::Hover;

    const auto& models = app.prefs.arnndn_model_paths;
    // A track names its denoise model by index into the path list, which may have changed since.
    // The index is translated through the path: index 1 in {a, b} becomes 0 when the list is now
    // {b}. A model no longer listed is cleared.
    for (AudioTrack& track : r.tracks) {
        auto& model = track.settings.denoise_model;
        if (!model || *model >= r.arnndn_model_paths.size()) {
            model.reset();
            continue;
        }
        auto found = std::find(models.begin(), models.end(), r.arnndn_model_paths[*model]);
        if (found == models.end()) model.reset();
        else model = static_cast<std::uint64_t>(found - models.begin());
    }
    app.audio.tracks = std::move(r.tracks);
    app.audio.sidechain = r.sidechain;
    app.outputs.jobs = std::move(r.jobs);
    app.outputs.selected_job = r.selected_job;

    // Runs only once the settings, texts, tracks and saved jobs are all in place, so that nothing
    // is derived from a mix of two states.
    settle(app, changed::saved_outputs);

    Preview& preview = app.preview;
    const double duration = std::isnan(d) ? 0.0 : d;
    seek(app, r.playhead);

    std::vector<std::uint32_t> ordinals;
    for (const AudioTrack& track : app.audio.tracks) ordinals.push_back(static_cast<std::uint32_t>(track.stream));
    preview.player.set_enabled_audio_streams(ordinals, r.source);

    app.view = r.view;
    app.view.clamp(duration);
    // Read back from the player, not from the recipe, so it matches where the seek really ended.
    session.last_playhead = preview.player.position;
    return std::nullopt;
}

void close_reopened(VideoEditorApp& app) {
    // Moving from an optional leaves it engaged, so the reset is what marks the batch as closed;
    // it happens before restore runs.
    std::optional<Reopened> reopened = std::move(app.queue.reopened);
    app.queue.reopened.reset();
    if (!reopened) return;
    app.queue.notice.reset();
    if (!reopened->stash) return;
    const std::string source = platform::path_text(reopened->stash->source);
    // The stash is held by shared pointer and restore consumes its argument, hence the clone.
    if (std::optional<std::string> error = restore(app, reopened->stash->clone()))
        app.queue.notice = fmt::format("Can't go back to {}: {}", source, *error);
}

// Walks the commands of all jobs in step with the batch's items, one item per command, so a
// two-pass job uses two. A differing command, one command too many or an item left over counts as
// a change. Settings that leave the commands alike do not. The batch's items are expected to be
// adjacent.
bool reopened_changed(const VideoEditorApp& app) {
    if (!app.queue.reopened) return false;
    const auto& items = app.queue.items;
    auto [first, end] = batch_range(items, app.queue.reopened->batch);
    std::size_t at = first;
    for (const OutputJob& job : app.outputs.jobs)
        for (const std::string& command : job.commands) {
            if (at >= end || items[at].command != command) return true;
            ++at;
        }
    return at != end;
}

void reopen(VideoEditorApp& app, std::uint64_t batch) {
    Queue& queue = app.queue;
    if (queue.reopened) {
        if (queue.reopened->batch == batch) return;
        if (reopened_changed(app)) {
            queue.notice = fmt::format("Update or discard the changes to {} before opening another",
                                       batch_name(queue.items, queue.reopened->batch));
            return;
        }
    }
    queue.notice.reset();
    auto first = std::find_if(queue.items.begin(), queue.items.end(),
                              [&](const QueueItem& item) { return item.batch == batch; });
    if (first == queue.items.end() || !first->recipe) return;
    // restore consumes its recipe, so the queue item keeps the original and can be opened again.
    Recipe copy = first->recipe->clone();

    std::vector<std::optional<std::size_t>> queued;
    for (const QueueItem& item : queue.items)
        if (item.batch == batch) queued.push_back(item.variant);
    // Sizes whose items were removed from the queue are unticked, or the rebuilt jobs would bring
    // them back.
    for (std::size_t v : drop_removed_sizes(copy.jobs, queued))
        if (v < copy.frame_variants.size()) copy.frame_variants[v].enabled = false;

    // Going straight from one batch to another passes the first stash on, so closing returns to
    // the user's own work and not to the earlier batch. It must be taken before restore overwrites
    // the state. Without an open file it stays null, and closing then restores nothing.
    std::shared_ptr<Recipe> stash;
    if (queue.reopened) {
        stash = queue.reopened->stash;
    } else if (std::optional<Recipe> own = recipe(app)) {
        stash = std::make_shared<Recipe>(std::move(*own));
    }

    if (std::optional<std::string> error = restore(app, std::move(copy))) {
        queue.notice = fmt::format("Can't open {}: {}", batch_name(queue.items, batch), *error);
        return;
    }
    if (app.session.media) app.view.reveal(app.preview.player.position, app.session.media->duration);
    queue.reopened = Reopened{batch, std::move(stash)};
}

// check_failures is empty while any problem stands, so the list holds either problems or failed
// checks, not both. Outputs are named only when there are at least two to tell apart.
std::vector<std::string> queue_blockers(const VideoEditorApp& app) {
    std::vector<std::string> blockers;
    for (const auto& [topic, text] : app.outputs.problems) blockers.push_back(text);
    for (std::string& failure : check_failures(app, app.outputs.jobs.size() >= 2)) blockers.push_back(std::move(failure));
    return blockers;
}

// Gives the first reason against updating, or nothing when it may go ahead. Settings that can't be
// encoded come first, then a running queue, then the absence of changes.
std::optional<std::string> update_blocker(const VideoEditorApp& app) {
    std::vector<std::string> blockers = queue_blockers(app);
    if (!blockers.empty()) {
        std::string text = "These settings can't be encoded as they are:";
        for (const std::string& blocker : blockers) text += "\n- " + blocker;
        return text;
    }
    if (app.queue.run) return "The queue is running \u2014 it can be changed once the run finishes or is stopped";
    if (!app.queue.reopened || !reopened_changed(app)) return "Nothing has changed since it was opened";
    return std::nullopt;
}

}  // namespace app::ops
