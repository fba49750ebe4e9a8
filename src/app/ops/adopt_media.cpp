/*
 * Spreads the facts of one probed file over the session, outputs, audio, preview and text state,
 * so that they all describe the same file. adopt_media starts the frame index, when the file needs
 * one, before it loads the previews that may share it, and moves the facts into the session near
 * the end. ensure_frame_index starts the same scan on demand for a file that got no index on
 * opening. Output changes are not settled here, so a caller such as load_media does that
 * afterwards.
 */
#include "app/ops/adopt_media.hpp"

#include <cmath>

#include "app/ops/edit.hpp"
#include "app/ops/audio_defaults.hpp"
#include "base/time_code.hpp"
#include "engine/media/media.hpp"
#include "engine/preview/player.hpp"
#include "platform/path.hpp"

namespace app::ops {

namespace {

// An empty preference means no tool was chosen, which resolve_tool is told through nullopt.
std::optional<std::string> configured(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return path;
}

// The folder of a newly opened file, for an output folder not yet chosen.
std::string folder_of(const std::filesystem::path& path) {
    // "/media/a.mp4" gives "/media". An empty path, or a folder that is_unicode_path refuses,
    // gives ".", because the output folder is kept as UTF-8 text.
    if (!path.has_filename() && !path.has_parent_path()) return ".";
    const std::filesystem::path folder = path.parent_path();
    return platform::is_unicode_path(folder) ? platform::path_to_utf8(folder) : ".";
}

}  // namespace

void adopt_media(VideoEditorApp& app, const std::filesystem::path& path, MediaInfo facts) {
    Session& session = app.session;
    const double duration = facts.duration;
    session.in_secs = 0;
    session.out_secs = duration;
    session.in_text = "00:00:00.000";
    session.out_text = time_code::format_duration(duration);

    if (app.encode.output_dir.empty()) {
        app.encode.output_dir = folder_of(path);
        // The derived folder counts as a changed setting, so it is marked for saving like one the
        // user picked.
        settle(app, changed::settings);
    }
    // This only switches tone-mapping on: opening an SDR file later leaves it as it is.
    if (facts.is_hdr && !app.encode.apply_tonemapping) {
        app.encode.apply_tonemapping = true;
        settle(app, changed::settings);
    }

    // The selected index refers to the old job list, so both are reset together.
    app.outputs.jobs.clear();
    app.outputs.selected_job = 0;
    app.audio.sidechain.reset();
    // Stored before the tracks are built, because preset_settings_for looks up each stream's title
    // in this list.
    app.audio.audio_streams = facts.audio_streams;
    app.audio.tracks.clear();
    for (const AudioStreamInfo& stream : facts.audio_streams)
        app.audio.tracks.push_back(AudioTrack{preset_settings_for(app, stream.index), stream.index});

    // Dropping the previous file's index stops its scan.
    session.frame_index.reset();
    if (facts.needs_frame_index())
        session.frame_index = media::FrameIndex::scan(media::resolve_tool("ffprobe", configured(app.prefs.ffprobe_path)),
                                                      path, facts.container_start,
                                                      media::is_raw_stream(facts.format_name), app.ctx);
    // Previews find exact frames through the index only where ffmpeg cannot seek by key frame.
    std::shared_ptr<const media::FrameIndex> seek_index;
    // A null index tells the previews to seek without one, even when a scan was started above.
    if (!facts.seeks_by_key_frame) seek_index = session.frame_index;

    Preview& preview = app.preview;
    const double fps = player::preview_rate(facts.fps);
    // A NaN or infinite delay becomes 0 and so does a negative one such as -0.5, while 0.04 is
    // kept.
    const double start = std::isfinite(facts.start_delay) ? std::fmax(facts.start_delay, 0.0) : 0.0;
    // The player is loaded first because the scrub decoder below takes its picture size from the
    // player's preview_width and preview_height.
    preview.player.load(facts.width, facts.height, duration, fps, start, seek_index);
    preview.thumbs.set_media(path, facts.width, facts.height, duration, fps, start, facts.video_codec, seek_index);
    preview.scrub.clear();
    if (preview.player.preview_width != 0 && preview.player.preview_height != 0)
        preview.scrub.set_media(path, preview.player.preview_width, preview.player.preview_height,
                                std::fmax(duration, 0.0), fps, start, seek_index);

    // The small minimum keeps the view from having zero width when the duration is 0; fmax also
    // picks it when the duration is NaN.
    app.view = TimelineView{0, std::fmax(duration, 1e-6)};
    session.last_playhead = 0;
    preview.pending_still.reset();

    // 1920 by 1080 gives about 1.78. A file without a picture size falls back to 16:9 instead of
    // dividing by zero.
    const float aspect = facts.width != 0 && facts.height != 0
                             ? static_cast<float>(facts.width) / static_cast<float>(facts.height)
                             : 16.0f / 9.0f;
    for (TextBox& box : app.text.texts) box.clamp(aspect);
    app.text.text_drag.reset();

    std::vector<std::uint32_t> ordinals;
    for (const AudioTrack& track : app.audio.tracks) ordinals.push_back(static_cast<std::uint32_t>(track.stream));
    preview.player.set_enabled_audio_streams(ordinals, path);

    app.outputs.bars.reset();  // dropping a running measurement cancels it
    // Moved only now because the steps above still read the facts; `facts` must not be used after
    // this line.
    session.media = std::move(facts);
    session.load_error.reset();
}

const media::FrameTimes* ensure_frame_index(VideoEditorApp& app) {
    Session& session = app.session;
    if (!session.media) return nullptr;
    // The scan only lists packets: it changes nothing in how the file is decoded.
    if (!session.frame_index)
        session.frame_index = media::FrameIndex::scan(
            media::resolve_tool("ffprobe", configured(app.prefs.ffprobe_path)), session.media->path,
            session.media->container_start, media::is_raw_stream(session.media->format_name), app.ctx);
    return session.frame_index->ready();
}

}  // namespace app::ops
