/*
 * Rebuilds everything derived from the current settings: output name, jobs with their commands,
 * problems and verdicts. regenerate_command fills one base spec, hashes it for the file name, then
 * adapts a copy for each frame size. Steps that depend on the frame scan come after the hash, so
 * the name stays the same when the scan ends. While a needed scan is running, awaiting_frame_index
 * is set, and adopt_frame_index rebuilds once it is ready. The results live in app.outputs, where
 * check_jobs then judges each command. The functions in front work out single values for the spec.
 */
#include "app/ops/regenerate.hpp"

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <span>

#include "app/ops/adopt_media.hpp"
#include "app/ops/output_names.hpp"
#include "app/state/choices.hpp"
#include "base/text.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "engine/ffmpeg/containers.hpp"
#include "engine/ffmpeg/files.hpp"
#include "engine/ffmpeg/video_chain.hpp"
#include "engine/media/media.hpp"
#include "engine/overlay/overlay.hpp"
#include "engine/preflight/check.hpp"
#include "platform/path.hpp"

namespace app {

// The switch alone isn't enough: a copy encodes nothing, hardware encoders are left out, and other
// modes have no video bitrate to aim for. The stored setting stays on and takes effect again when
// the codec changes back.
bool two_pass_in_effect(bool enabled, std::string_view video_codec, const OutputMode& mode) {
    return enabled && video_codec != "copy" && !GpuApi::of(video_codec) && mode.is<OutputMode::Video>();
}

std::uint64_t two_pass_kbps(double size_mb, double in_secs, double out_secs, std::string_view audio_codec,
                            bool with_audio) {
    // What the sound is assumed to take from the target size: nothing without tracks, 192 kbit/s
    // when encoded, and 256 for a copy, whose real rate isn't looked up.
    const double audio_kbps = !with_audio ? 0 : audio_codec == "copy" ? 256 : 192;
    // One MB counts as 8000 kbit. 10 MB over 60 s gives 1333 kbit/s, less 192 for the sound, about
    // 1141 for the picture. The 0.001 s minimum prevents dividing by zero or by a negative length.
    const double kbps = size_mb * 8000 / std::fmax(out_secs - in_secs, 0.001) - audio_kbps;
    // fmax: a NaN size gives the floor, never 0 kbit/s.
    return numeric::saturate<std::uint64_t>(std::fmax(kbps, 1.0));
}

// Frames per second actually found between IN and OUT, from the best source at hand: the scanned
// frame times, then the average rate for variable media, then a count on the regular grid. 0 means
// unknown or no frames.
double clip_fps(const MediaInfo& media, const media::FrameTimes* times, double in_secs, double out_secs) {
    const double length = out_secs - in_secs;
    // Written as a negation so that a NaN length is caught as well.
    if (!(length > 0)) return 0;
    if (times && !times->frames.empty()) {
        // Both searches find the first frame at or after a time, so a frame exactly at IN counts
        // and one exactly at OUT doesn't. The second starts at `first` because OUT is later than
        // IN.
        const auto first = std::lower_bound(times->frames.begin(), times->frames.end(), in_secs);
        const auto end = std::lower_bound(first, times->frames.end(), out_secs);
        return static_cast<double>(end - first) / length;
    }
    if (media.variable_rate || !(media.fps > 0)) return media.average_fps > 0 ? media.average_fps : 0;
    // Frame n starts at start_delay + n / fps; the file's last one before its end.
    const auto first_at_or_after = [&](double t) { return std::ceil((t - media.start_delay) * media.fps - 1e-6); };
    double last = media.duration > 0 ? first_at_or_after(media.duration) : first_at_or_after(out_secs);
    // Frames before number 0 don't exist, and none follow the end of the file. At 25 fps with a 10
    // s file, 8 to 12 s holds frames 200 to 249: 50 frames over 4 s, so 12.5.
    const double first = std::fmax(first_at_or_after(in_secs), 0.0);
    const double end = std::fmin(first_at_or_after(out_secs), last);
    return end > first ? (end - first) / length : 0;
}

// nullopt leaves the pixel format of software encoders and copies alone. Hardware encoders get 10
// bits only if the source is deep, isn't tonemapped and the test has shown that the encoder can do
// it; any doubt falls back to 8-bit nv12.
std::optional<std::string> hardware_pix_fmt(std::string_view video_codec, const std::optional<std::string>& source_pix_fmt,
                                            bool tonemap, const ToolCheck* tools) {
    if (!GpuApi::of(video_codec)) return std::nullopt;
    if (source_pix_fmt && media::is_deep_pix_fmt(*source_pix_fmt) && !tonemap && tools) {
        const HwStatus status = tools->hardware_status(video_codec);
        if (const auto* works = std::get_if<HwStatus::Works>(&status.value); works && works->ten_bit) return "p010le";
    }
    return "nv12";
}

// True if the frame is the whole picture, unmoved and unscaled.
bool keeps_source_frame(const framing::OutputFrame& frame, std::uint32_t src_w, std::uint32_t src_h) {
    // An odd side may lose its last pixel and still count as whole: 1920 of 1921 passes. The src
    // >= 2 test keeps a 1-pixel side from accepting a crop of 0.
    auto whole = [](std::uint32_t crop, std::uint32_t src) { return crop == src || (src >= 2 && crop == (src & ~1u)); };
    return whole(frame.crop_w, src_w) && whole(frame.crop_h, src_h) && frame.crop_x == 0 && frame.crop_y == 0 &&
           frame.out_w == frame.crop_w && frame.out_h == frame.crop_h;
}

// True for versions below 5.1, so 4.4 and 5.0 but not 5.1 or 6.0. Without a tool check or a known
// version number the newer option is assumed.
bool uses_vsync_option(const ToolCheck* tools) {
    if (!tools) return false;
    const auto* known = tools->ffmpeg.known();
    if (!known) return false;
    return known->major < 5 || (known->major == 5 && known->minor < 1);
}

}  // namespace app

namespace app {

// Each encoder family has its own index into its own table, so switching codecs doesn't disturb
// the choice made for another. Codecs without a preset table give an empty string.
std::string preset_for(std::string_view video_codec, std::size_t preset, std::size_t nvenc_preset,
                       std::size_t qsv_preset, std::size_t amf_quality) {
    if (auto family = GpuApi::of(video_codec)) {
        switch (family->value()) {
            case GpuApi::Nvenc:
                return std::string(NVENC_PRESETS.name_at(nvenc_preset));
            case GpuApi::Qsv:
                return std::string(QSV_PRESETS.name_at(qsv_preset));
            case GpuApi::Amf:
                return std::string(AMF_QUALITIES.name_at(amf_quality));
        }
    }
    if (video_codec == "libx264" || video_codec == "libx265") return std::string(PRESETS.name_at(preset));
    return {};
}

}  // namespace app

namespace app::ops {

namespace fs = std::filesystem;

namespace {

// Before a bare file name, so that a name starting with "-" is never read as an option.
// A format rule: the shown command uses the system's own separator.
#ifdef _WIN32
constexpr std::string_view here_prefix = ".\\";
#else
constexpr std::string_view here_prefix = "./";
#endif

// The result that may be used now: the finished one, or the previous one while a new measurement
// runs. Null when there is neither. The pointer leads into `check`.
const bars::Outcome* outcome_in_force(const BarsCheck& check) {
    if (const auto* finished = std::get_if<BarsCheck::Finished>(&check.state)) return &finished->result;
    const auto& measuring = std::get<BarsCheck::Measuring>(check.state);
    return measuring.previous ? &*measuring.previous : nullptr;
}

// Joins through filesystem paths, so the separator is right whether or not the folder text ends in
// one.
std::string output_path(const std::string& folder, const std::string& file_name) {
    if (folder.empty()) return std::string(here_prefix) + file_name;
    return platform::path_text(platform::path_from_utf8(folder) / platform::path_from_utf8(file_name));
}

// Keeps the order of first appearance and adds each name once, so several sizes that use the same
// filter list it a single time.
void merge_names(std::vector<std::string>& into, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
}

// The filters of a frame's text items: those of the last rebuild where the
// item is the same, new ones for the rest. Kept in `made` for the next
// rebuild; what is taken from `last` leaves it.
std::span<const std::string> text_filters_of(const framing::OutputFrame& frame, const std::vector<ffmpeg::TextDraw>& items,
                                             std::vector<TextFilters>& last, std::vector<TextFilters>& made) {
    // A frame already handled in this rebuild, such as the whole picture drawn for the hash, is
    // reused only if its text items are the same too.
    if (auto same = std::find_if(made.begin(), made.end(), [&](const TextFilters& f) { return f.frame == frame; });
        same != made.end() && same->items == items)
        return same->filters;
    const auto before = std::find_if(last.begin(), last.end(), [&](const TextFilters& f) { return f.frame == frame; });
    TextFilters fresh{frame, items, {}};
    fresh.filters.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items are compared by position. If only the second of three changed, the first and third
        // filters are moved over and the second is built anew.
        const bool kept = before != last.end() && i < before->items.size() && before->items[i] == items[i];
        fresh.filters.push_back(kept ? std::move(before->filters[i]) : ffmpeg::text_filter(items[i]));
    }
    // Its strings may have been moved out, so this entry must not be found again.
    if (before != last.end()) last.erase(before);
    made.push_back(std::move(fresh));
    return made.back().filters;
}

}  // namespace

// The container alone decides the mode, and the mode carries the settings that belong to it. A
// container that isn't in the table is treated as video.
OutputMode output_mode(const VideoEditorApp& app) {
    const EncodeChoices& e = app.encode;
    const ffmpeg::Container* container = ffmpeg::container_named(CONTAINERS.name_at(e.container));
    switch (container ? container->kind : ffmpeg::ContainerKind::Video) {
        case ffmpeg::ContainerKind::Gif:
            return OutputMode::Gif{e.gif_colors, std::string(GIF_DITHERS.name_at(e.gif_dither)),
                                   std::string(GIF_PALETTES.name_at(e.gif_palette)), e.anim_fps, e.anim_loop};
        case ffmpeg::ContainerKind::WebP:
            return OutputMode::WebP{e.webp_lossless, e.webp_quality, e.webp_effort, e.anim_fps, e.anim_loop};
        case ffmpeg::ContainerKind::AudioOnly: return OutputMode::AudioOnly{};
        case ffmpeg::ContainerKind::Video: break;
    }
    return OutputMode::Video{};
}

// Gives the frame sizes to export as indices into the preferences. The list is never empty: audio
// only, or no size enabled, gives a single nullopt, which stands for the source frame and still
// yields one job.
std::vector<std::optional<std::size_t>> selected_variants(const VideoEditorApp& app) {
    std::vector<std::optional<std::size_t>> sizes;
    if (!output_mode(app).is<OutputMode::AudioOnly>()) {
        const auto& variants = app.prefs.frame_variants;
        for (std::size_t i = 0; i < variants.size(); ++i)
            if (variants[i].enabled) sizes.emplace_back(i);
    }
    if (sizes.empty()) sizes.emplace_back(std::nullopt);
    return sizes;
}

// The bars are used if they belong to this file, even if IN or OUT has moved since, so the frames
// don't jump while a new measurement runs. bars_status is stricter and also compares the times.
framing::PictureBounds picture_bounds(const VideoEditorApp& app) {
    framing::PictureBounds bounds;
    const auto& media = app.session.media;
    if (!media) return bounds;
    bounds.src_w = media->width;
    bounds.src_h = media->height;
    if (const auto& check = app.outputs.bars; check && check->path == media->path)
        if (const bars::Outcome* outcome = outcome_in_force(*check))
            if (const auto* rect = std::get_if<bars::Rect>(outcome))
                bounds.bars = framing::PixelRect{rect->width, rect->height, rect->x, rect->y};
    return bounds;
}

// Reports on the current range only. A check for another file or other times counts as pending,
// which is what the empty braces mean, and so does one that is still measuring.
BarsStatus bars_status(const VideoEditorApp& app) {
    const auto& check = app.outputs.bars;
    const auto& media = app.session.media;
    if (!check || !media || check->path != media->path || check->in_secs != app.session.in_secs ||
        check->out_secs != app.session.out_secs)
        return {};
    const auto* finished = std::get_if<BarsCheck::Finished>(&check->state);
    if (!finished) return {};
    if (const auto* failure = std::get_if<bars::Failure>(&finished->result))
        return {BarsStatus::Kind::Failed, failure->message};
    return {BarsStatus::Kind::Ready, {}};
}

// The order matters: spec, hash, seek points, file name, jobs, problems, checks. Each step reads
// what the earlier ones stored. Jobs edited by hand survive the rebuild.
void regenerate_command(VideoEditorApp& app) {
    if (framing::tick_source_if_none(app.prefs.frame_variants)) app.config_dirty = true;
    Outputs& outputs = app.outputs;
    if (!app.session.media) {
        // Without media nothing can be derived, so all earlier results go, along with the flag
        // that would ask for another rebuild.
        outputs.jobs.clear();
        outputs.problems.clear();
        outputs.selected_job = 0;
        outputs.awaiting_frame_index = false;
        outputs.text_filters.clear();
        return;
    }
    const MediaInfo& media = *app.session.media;
    const EncodeChoices& e = app.encode;
    const ToolCheck* tools = app.tools.tool_check ? &*app.tools.tool_check : nullptr;
    const std::string_view container = CONTAINERS.name_at(e.container);
    const std::string video_codec(VIDEO_CODECS.name_at(e.video_codec));

    CommandSpec base;
    base.mode = output_mode(app);
    const bool audio_only = base.mode.is<OutputMode::AudioOnly>();
    const bool two_pass = two_pass_in_effect(e.two_pass_enabled, video_codec, base.mode);
    base.audio_codec = audio_only ? "libmp3lame" : std::string(AUDIO_CODECS.name_at(e.audio_codec));
    const media::FrameTimes* frame_times = app.session.frame_index ? app.session.frame_index->ready() : nullptr;
    outputs.awaiting_frame_index = false;
    if (two_pass) {
        base.video_kbps = two_pass_kbps(e.two_pass_size_mb, app.session.in_secs, app.session.out_secs, base.audio_codec,
                                        !app.audio.tracks.empty());
        // Uses the scanned frame times if they are ready and an estimate otherwise. The flag below
        // asks for a rebuild once the real count is known.
        base.clip_fps = clip_fps(media, frame_times, app.session.in_secs, app.session.out_secs);
        base.source_fps = media.fps;
        outputs.awaiting_frame_index = app.session.frame_index && !frame_times;
    }

    // The full source picture at its own size. It stands for the source output and is also what
    // the hash is based on.
    const framing::OutputFrame whole{media.width, media.height, 0, 0, media.width, media.height};
    const framing::PictureBounds bounds = picture_bounds(app);
    base.input = platform::is_unicode_path(media.path) ? platform::path_to_utf8(media.path) : std::string();
    base.tonemap = e.apply_tonemapping && media.is_hdr;
    base.preset = preset_for(video_codec, e.preset, e.nvenc_preset, e.qsv_preset, e.amf_quality);
    base.video_codec = video_codec;
    base.tracks = app.audio.tracks;
    for (const AudioStreamInfo& stream : media.audio_streams) {
        // These tables are indexed by stream number, so gaps are filled with defaults: audio in
        // streams 1 and 3 gives four entries, with 0 and 2 left unset. Growing only when needed
        // allows any stream order.
        if (base.sample_rates.size() <= stream.index) base.sample_rates.resize(stream.index + 1);
        if (base.channel_layouts.size() <= stream.index) base.channel_layouts.resize(stream.index + 1);
        base.sample_rates[stream.index] = stream.sample_rate;
        base.channel_layouts[stream.index] = stream.channel_layout;
    }
    base.denoise_models = app.prefs.arnndn_model_paths;
    base.texts = overlay::draws(app.text.texts, media.width, media.height, whole);
    base.start = app.session.in_secs;
    base.end = app.session.out_secs;
    base.sidechain = app.audio.sidechain;
    base.pix_fmt = hardware_pix_fmt(video_codec, media.pix_fmt, base.tonemap, tools);
    base.quality = e.crf;
    base.faststart = e.faststart;
    // A single command and the final pass of two are built alike; only the first pass changes this
    // value, for a moment.
    base.pass = 2;
    base.vsync_option = uses_vsync_option(tools);

    const auto sizes = selected_variants(app);
    const auto& variants = app.prefs.frame_variants;
    std::vector<TextFilters> made;
    // Room for one entry per size and one for the whole frame used by the hash, so the list
    // doesn't have to grow.
    made.reserve(sizes.size() + 1);
    // Builds the picture filters for a frame and moves reusable text filters from the last rebuild
    // into `made`. Audio only has no picture and no chain.
    const auto chain_of = [&](const CommandSpec& spec, const framing::OutputFrame& frame) {
        if (audio_only) return std::string();
        return ffmpeg::build_video_filter_chain(spec, text_filters_of(frame, spec.texts, outputs.text_filters, made));
    };
    // Covers the settings before output path, seek point and sound mapping are added, since the
    // name is part of the output path and can't depend on it. The sizes are mixed in next, so a
    // different selection gives a different name.
    std::uint32_t hash = settings_hash(ffmpeg::generate_command(base, chain_of(base, whole)));
    for (const auto& index : sizes)
        if (index) hash = settings_hash(hash, variants[*index].signature(bounds));

    const bool copy_video = video_codec == "copy" && base.mode.is<OutputMode::Video>();
    std::optional<media::CopyRange> copy;
    if (copy_video) {
        // No result means the scan isn't ready. The copy then stays unknown, which export_problems
        // reports as still looking up the key frames.
        if (const media::FrameTimes* times = ops::ensure_frame_index(app)) {
            // A source that cannot seek by key frame is opened at its own
            // point (below): the copy starts at the key frame before the
            // range's first frame, and every container shows what precedes IN.
            const bool seekable = media.seeks_by_key_frame;
            copy = media::copy_range(*times, app.session.in_secs, app.session.out_secs,
                                     !seekable || media::seeks_to_presentation_time(media.format_name),
                                     seekable && ffmpeg::container_hides_lead_in(container));
        } else {
            outputs.awaiting_frame_index = true;
        }
    }
    // After the hash, as the seek below: the file name stays when the scan ends.
    if (copy) {
        base.copy_packets = copy->packets;
        // Where ffmpeg lands on the copy's key frame: an -ss below it would land on the one before.
        if (media.seeks_by_key_frame && copy->start) base.start = copy->seek;
    }

    // Sources that cannot seek by key frame are opened before IN, at a point
    // the frame scan gives (from the start while it runs), and decoded up to
    // IN. After the hash: the file name stays when the scan ends.
    if (!media.seeks_by_key_frame) {
        // The start is settled first because the seek point below is computed from it. A copy
        // starts from its first frame in range if there is one, otherwise from IN.
        if (copy_video)
            base.start = media::copy_start(frame_times, copy && copy->first_frame ? *copy->first_frame : base.start);
        base.input_seek = frame_times ? media::seek_point(frame_times, base.start).input : 0.0;
        if (!frame_times && app.session.frame_index) outputs.awaiting_frame_index = true;
    }

    const std::string automatic = auto_filename(media.path, app.session.in_secs, app.session.out_secs, container);
    // Stored in the app and read by each job below, so it must be set before the loop.
    app.encode.output_name = name_with_hash(automatic, hash);

    // The frame size has no say in the sound: mapped once for every job.
    const std::vector<std::string> sound = ffmpeg::audio_mapping(base);
    base.texts.clear();  // each job draws its own, in its frame's pixels
    // Taken out as a whole so that edited jobs can be moved into the new list; the rest are
    // dropped at the end.
    std::vector<OutputJob> old_jobs = std::move(outputs.jobs);
    std::vector<OutputJob> jobs;
    jobs.reserve(sizes.size());
    bool some_video_filter = false;
    std::vector<std::string> filters;
    for (const auto& index : sizes) {
        OutputJob job;
        job.variant = index;
        framing::OutputFrame frame = whole;
        if (index) {
            const framing::FrameVariant& size = variants[*index];
            job.name = size.name;
            job.file_name = size.filename(app.encode.output_name);
            frame = size.frame(bounds);
        } else {
            job.name = "Source";
            job.file_name = app.encode.output_name;
        }
        CommandSpec spec = base;
        // A copy of an untouched frame gets no transform, which would otherwise count as a filter
        // and block the copy.
        if (!(copy_video && keeps_source_frame(frame, media.width, media.height)))
            spec.transform = frame.transform(media.width, media.height);
        // Text positions depend on the frame, so each size gets its own draws before its chain is
        // built.
        spec.texts = overlay::draws(app.text.texts, media.width, media.height, frame);
        spec.output = output_path(e.output_dir, job.file_name);
        const std::string chain = chain_of(spec, frame);
        // This and the filter names are gathered before the edited test below, so the problems
        // reflect the settings even for jobs whose command was typed by hand.
        if (!chain.empty()) some_video_filter = true;
        merge_names(filters, ffmpeg::filters_in_use(spec));

        // An edited job is found by its frame size, not its place in the list, and keeps its
        // commands, names and pass log as they were. If its size is no longer selected, it goes.
        auto kept = std::find_if(old_jobs.begin(), old_jobs.end(),
                                 [&](const OutputJob& old) { return old.edited && old.variant == index; });
        if (kept != old_jobs.end()) {
            jobs.push_back(std::move(*kept));
            kept->edited = false;  // moved from: never taken twice
            continue;
        }
        if (two_pass) {
            spec.pass = 1;
            // The first pass gets no sound mapping, as it only analyses the picture. Pass 1 must
            // be stored first: queue_items and check_failures number passes by position.
            job.commands.push_back(ffmpeg::generate_command(spec, chain, {}));
            spec.pass = 2;
            job.passlog = ffmpeg::passlog_prefix(spec.output);
        }
        job.commands.push_back(ffmpeg::generate_command(spec, chain, sound));
        jobs.push_back(std::move(job));
    }
    outputs.jobs = std::move(jobs);
    outputs.text_filters = std::move(made);
    // Keeps the selection where it was unless the list became shorter.
    outputs.selected_job = outputs.jobs.empty() ? 0 : std::min(outputs.selected_job, outputs.jobs.size() - 1);

    // Holds views and pointers into the app and into locals of this function, so it must not
    // outlive the call.
    ProblemInputs in;
    in.mode = &base.mode;
    in.container = container;
    in.video_codec = video_codec;
    in.audio_codec = base.audio_codec;
    in.output_dir = e.output_dir;
    in.input = base.input;
    in.tonemap = base.tonemap;
    in.media = &media;
    in.in_secs = app.session.in_secs;
    in.out_secs = app.session.out_secs;
    in.tracks = app.audio.tracks;
    in.models = app.prefs.arnndn_model_paths;
    in.variants = variants;
    in.exported = sizes;
    in.bounds = bounds;
    in.jobs = outputs.jobs;
    in.some_video_filter = some_video_filter;
    in.filters_in_use = filters;
    in.tools = tools;
    in.bars = bars_status(app);
    in.texts = app.text.texts;
    in.copy = copy;
    // A copy was asked for, but its real range isn't known yet.
    in.key_frames_pending = copy_video && !copy;
    outputs.problems = export_problems(in);

    // Comes last because it reads the jobs stored above.
    check_jobs(app);
}

// Rebuilds only if the last rebuild was waiting and the scan is now ready. The rebuild sets the
// flag afresh, so repeated calls don't keep rebuilding.
void adopt_frame_index(VideoEditorApp& app) {
    const auto& index = app.session.frame_index;
    if (!app.outputs.awaiting_frame_index || !index || !index->ready()) return;
    regenerate_command(app);
}

// Checks every command again and stores one verdict per command in the same order, which the pass
// numbers in check_failures rely on. Tools and source stay null in the context when they aren't
// there.
void check_jobs(VideoEditorApp& app) {
    preflight::CheckContext context;
    if (app.tools.tool_check) context.tools = &*app.tools.tool_check;
    if (app.session.media) context.source = &*app.session.media;
    context.graphs = &app.outputs.graphs;
    // Shared by all commands of this call and dropped afterwards, so facts about files aren't
    // carried into the next check. The graphs, in contrast, are kept in app.outputs between calls.
    preflight::FileFacts files;
    context.files = &files;
    for (OutputJob& job : app.outputs.jobs) {
        job.verdicts.clear();
        for (const std::string& command : job.commands) job.verdicts.push_back(preflight::check(command, context));
    }
    // Must follow the whole loop, when it is clear which graphs the current commands have used.
    app.outputs.graphs.forget_unused();
}

std::vector<std::string> check_failures(const VideoEditorApp& app, bool name_outputs) {
    return app::check_failures(app.outputs.jobs, !app.outputs.problems.empty(), name_outputs);
}

}  // namespace app::ops
