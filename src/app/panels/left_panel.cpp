/*
 * Works out what the encoding panel shows and carries out the changes made in it. view reads the
 * app state into a View of ready-made texts, rows and flags, while apply hands one Intent to the
 * matching overload of Apply, which checks or clamps the value before storing it. The returned
 * Effect says whether something changed and whether that counts as dirty. The encoder family,
 * derived from the codec's name, selects the preset list, the preset field, the lower quality
 * limit and the wording. Choices are stored as indices into the name tables, so an index must be
 * checked against its own table.
 */
#include "app/panels/left_panel.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/ops/capabilities.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "base/text.hpp"
#include "platform/path.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "engine/ffmpeg/filter_text.hpp"

namespace app::panels::left {

// A name that GpuApi doesn't recognise counts as software. video_codec_rows relies on this for
// "copy", which it handles in its software branch.
Family family_of(std::string_view encoder) {
    const auto api = GpuApi::of(encoder);
    if (!api) return Family::Software;
    switch (api->value()) {
        case GpuApi::Nvenc: return Family::Nvenc;
        case GpuApi::Qsv: return Family::Qsv;
        case GpuApi::Amf: return Family::Amf;
    }
    return Family::Software;
}

namespace {

const char* api_name(Family family) {
    switch (family) {
        case Family::Nvenc: return "NVIDIA NVENC";
        case Family::Qsv: return "Intel Quick Sync";
        case Family::Amf: return "AMD AMF";
        case Family::Software: break;
    }
    return "";
}

// substr shortens its length to fit, so a string shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Software encoders missing from the build stay listed but disabled, while hardware encoders that
// can't be used are left out unless one is the current choice. A null check means there are no
// results yet: software rows are then all enabled and hardware counts as not checked.
VideoRows video_codec_rows(const ToolCheck* check, std::size_t chosen) {
    VideoRows rows;
    std::optional<Row> copy;
    for (std::size_t i = 0; i < video_codec_names.size(); ++i) {
        const std::string_view name = video_codec_names[i];
        const Family family = family_of(name);
        if (family == Family::Software) {
            // The stored index is the place in video_codec_names, not in the row list, because the
            // rows are split and reordered.
            Row row{std::string(name), std::nullopt, i, true};
            // "copy" passes the stream through without an encoder, so a missing encoder can't
            // disable it.
            if (name != "copy" && check && check->lacks_encoder(name)) {
                row.enabled = false;
                row.label = std::string(name) + " — not in this build";
            }
            if (name == "copy") copy = row;
            else rows.software.push_back(row);
            continue;
        }
        const HwStatus status = check ? check->hardware_status(name) : HwStatus{HwStatus::NotChecked{}};
        const std::string unavailable = std::string(name) + " — unavailable";
        if (const auto* works = std::get_if<HwStatus::Works>(&status.value)) {
            // For hevc_nvenc with 10-bit support the tip reads "HEVC on the GPU, through NVIDIA
            // NVENC, 8- or 10-bit".
            rows.hardware.push_back({std::string(name),
                                     fmt::format("{} on the GPU, through {}{}", starts_with(name, "hevc") ? "HEVC" : "H.264",
                                                 api_name(family), works->ten_bit ? ", 8- or 10-bit" : ", 8-bit"),
                                     i, true});
        } else if (std::holds_alternative<HwStatus::NotChecked>(status.value)) {
            // The flag is raised for any unchecked hardware encoder, even one that gets no row.
            rows.still_checking = true;
            if (i == chosen) rows.hardware.push_back({unavailable, "Still checking whether it runs on this machine", i, false});
        } else if (const auto* fails = std::get_if<HwStatus::Fails>(&status.value)) {
            // The chosen encoder keeps a disabled row with the reason, so the current setting
            // doesn't vanish from the list.
            if (i == chosen) rows.hardware.push_back({unavailable, fails->reason, i, false});
        } else if (i == chosen) {
            rows.hardware.push_back({unavailable, "Not in this FFmpeg build", i, false});
        }
    }
    // "copy" was held back in the loop so that it ends the software list wherever it stands in the
    // name table.
    if (copy) rows.software.push_back(*copy);
    return rows;
}

// The result runs parallel to container_names: entry i belongs to name i, and an empty entry means
// the container can be written.
std::vector<std::optional<std::string>> container_reasons(const VideoEditorApp& app) {
    std::vector<std::optional<std::string>> out;
    for (std::string_view name : container_names)
        out.push_back(ops::can_write_container(app, name) ? std::nullopt : std::optional<std::string>("not in this build"));
    return out;
}

// Parallel to audio_codec_names in the same way, so the two must be indexed together.
std::vector<std::optional<std::string>> audio_codec_reasons(const VideoEditorApp& app) {
    std::vector<std::optional<std::string>> out;
    for (std::string_view name : audio_codec_names)
        out.push_back(ops::can_encode(app, name) ? std::nullopt : std::optional<std::string>("not in this build"));
    return out;
}

// A reason is joined on with a dash, as in "webm — not in this build"; without one the name stands
// alone.
std::string capability_label(std::string_view name, const std::optional<std::string>& reason) {
    return reason ? fmt::format("{} — {}", name, *reason) : std::string(name);
}

std::string frame_rate_text(double fps) {
    // Three decimals are printed and the trailing zeros trimmed: 29.97003 gives "29.970", then
    // "29.97". For 25 the trimming stops at the point, which is removed next, so the zeros of a
    // whole number such as 30 survive. Values that aren't finite print as 0.
    std::string s = fmt::format("{:.3f}", std::isfinite(fps) ? fps : 0.0);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.0001 prints as "-0.000" and would be left as "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string clock_text(double secs) {
    // Rounding to whole milliseconds comes before the split, so 59.9996 carries over to
    // 00:01:00.000 instead of showing 60 seconds. fmax turns negative and NaN times into 0. Hours
    // are not wrapped: 3725.5 gives 01:02:05.500, and 100 hours prints as 100.
    const std::uint64_t ms = numeric::saturate<std::uint64_t>(std::round(std::fmax(secs, 0.0) * 1000.0));
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// The order of the cases matters: animations have no bitrate to reckon with, mp3 counts audio
// alone, and a two-pass target replaces the estimate from the source.
std::string size_estimate_text(const EstimateInputs& in) {
    const double d = in.out_secs - in.in_secs;
    if (in.container == "gif" || in.container == "webp") {
        // A clip of 2.5 seconds at 10 fps gives 25 frames; a negative length gives 0.
        const double frames = std::fmax(std::round(d * in.anim_fps), 0.0);
        return fmt::format("{} frames at {} fps — size depends on how much moves, not on a bitrate",
                           numeric::saturate<std::uint64_t>(frames), ffmpeg::animation_rate_text(in.anim_fps));
    }
    std::string s;
    if (in.container == "mp3") {
        // Kilobits per second times seconds, divided by 8 and by 1024, gives megabytes: 192 for
        // one minute is about 1.4.
        s = fmt::format("~{:.1f} MB", 192.0 * d / 8 / 1024);
    } else if (in.two_pass) {
        s = fmt::format("{:.0f} MB (2-pass target)", in.two_pass_size_mb);
    } else {
        // At least one audio stream is counted, each at 256 kbps when copied and 192 when encoded.
        const double a = static_cast<double>(std::max<std::size_t>(in.audio_streams, 1)) *
                         (in.audio_codec == "copy" ? 256.0 : 192.0);
        // What remains of the source bitrate after audio is taken as video: 8000 with one encoded
        // stream leaves 7808. The floor keeps a low source bitrate from giving a negative rate.
        const double v = std::fmax(static_cast<double>(in.bitrate_kbps) - a, 0.0);
        if (in.video_codec == "copy") {
            s = fmt::format("{:.1f} MB", (a + v) * d / 8 / 1024);
        } else {
            // The share of the source's video bitrate that is kept falls exponentially with CRF:
            // 23 gives about 0.45. CRF 14 and below reach the cap of 1, and 49 and above the floor
            // of 0.04.
            const double q = std::fmin(1.0, std::fmax(0.04, 4 * std::exp(-0.095 * in.crf)));
            // A factor for the codec, relative to libx264 at 1.0: 0.55 means just over half the
            // size at the same CRF. Among GPU encoders, HEVC ones take 0.7 and the rest 1.25.
            double k = 1.0;
            if (in.video_codec == "libx265") k = 0.55;
            else if (in.video_codec == "libvpx-vp9") k = 0.6;
            else if (GpuApi::of(in.video_codec)) k = starts_with(in.video_codec, "hevc") ? 0.7 : 1.25;
            s = fmt::format("~{:.1f} MB", (a + v * q * k) * d / 8 / 1024);
        }
    }
    // With two or more jobs the figure is for one output, not the sum of them.
    if (in.jobs < 2) return "Est. size: " + s;
    return fmt::format("Est. size: {} per output ({} files)", s, in.jobs);
}

EstimateInputs estimate_inputs(const VideoEditorApp& app) {
    EstimateInputs in;
    in.in_secs = app.session.in_secs;
    in.out_secs = app.session.out_secs;
    in.container = CONTAINERS.name_at(app.encode.container);
    in.video_codec = VIDEO_CODECS.name_at(app.encode.video_codec);
    in.audio_codec = AUDIO_CODECS.name_at(app.encode.audio_codec);
    // This is the setting as it takes effect for the codec and output mode, not the bare checkbox,
    // so the estimate doesn't show a two-pass target where none is used.
    in.two_pass = two_pass_in_effect(app.encode.two_pass_enabled, in.video_codec, ops::output_mode(app));
    in.two_pass_size_mb = app.encode.two_pass_size_mb;
    // Without media the bitrate is 0, so the function can be called before a file is loaded.
    in.bitrate_kbps = app.session.media ? app.session.media->bitrate_kbps : 0;
    in.audio_streams = app.audio.audio_streams.size();
    in.crf = app.encode.crf;
    in.jobs = app.outputs.jobs.size();
    in.anim_fps = app.encode.anim_fps;
    return in;
}

// Empty entries are skipped, so callers can pass a fixed array with a slot for each possible word.
// With "2-pass" and "text" set, the message gains " Ignoring 2-pass, text."; with none it comes
// back unchanged.
std::string ignoring_note(std::string message, std::span<const std::optional<std::string_view>> words) {
    std::string list;
    for (const auto& word : words) {
        if (!word) continue;
        if (!list.empty()) list += ", ";
        list += *word;
    }
    if (!list.empty()) message += " Ignoring " + list + ".";
    return message;
}

// Limits the rate to 1–60 and rounds to two decimals, so 23.976 becomes 23.98. The finite check
// comes first because clamping would let NaN through; an empty result tells the caller to keep the
// old value.
std::optional<double> anim_fps_value(double typed) {
    if (!std::isfinite(typed)) return std::nullopt;
    return std::round(std::clamp(typed, 1.0, 60.0) * 100.0) / 100.0;
}

// Follows the same pattern, but in whole megabytes from 1 to 100000.
std::optional<double> two_pass_size_value(double typed) {
    if (!std::isfinite(typed)) return std::nullopt;
    return std::round(std::clamp(typed, 1.0, 100000.0));
}

std::uint32_t whole_in(int typed, std::uint32_t lo, std::uint32_t hi) {
    // The clamp runs in 64 bits, where both the signed input and the unsigned limits fit. A typed
    // -5 with a lower limit of 1 gives 1 instead of wrapping to a huge number.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(typed, lo, hi));
}

// The preset index is a position in this list, and Apply takes its upper limit from the list's
// length. A new family needs a matching case here, in preset_field and in view.
std::span<const std::string_view> preset_names(Family family) {
    switch (family) {
        case Family::Nvenc: return nvenc_preset_names;
        case Family::Qsv: return qsv_preset_names;
        case Family::Amf: return amf_quality_names;
        case Family::Software: break;
    }
    return app::preset_names;
}

// Only the caption and the tip differ by family; the number itself is the one shared crf setting.
const char* quality_caption(Family family) {
    switch (family) {
        case Family::Nvenc: return "CQ:";
        case Family::Qsv: return "ICQ:";
        case Family::Amf: return "QP:";
        case Family::Software: break;
    }
    return "CRF:";
}

const char* quality_tip(Family family) {
    switch (family) {
        case Family::Nvenc:
            return "NVENC's constant quality (-cq): like CRF, lower = better quality and larger file, 1–51.\nNot the same "
                   "scale as x264's CRF — a hardware encoder needs more bits for the same picture, so expect larger files "
                   "at the same number.";
        case Family::Qsv:
            return "Quick Sync's intelligent constant quality (-global_quality): like CRF, lower = better quality and "
                   "larger file, 1–51.\nNot the same scale as x264's CRF — expect larger files at the same number.";
        case Family::Amf:
            return "AMF's constant QP (-qp_i/-qp_p): lower = better quality and larger file, 0–51.\nA fixed quantiser "
                   "rather than a quality target, so files run larger than x264 at the same number.";
        case Family::Software: break;
    }
    return "Constant Rate Factor — quality target for the encoder.\nLower = better quality and larger file; higher = "
           "smaller file with more compression.\n0 = lossless, 51 = worst quality.\nTypical range: 18–28.";
}

const char* preset_caption(Family family) { return family == Family::Amf ? "Quality:" : "Preset:"; }

const char* preset_tip(Family family) {
    switch (family) {
        case Family::Nvenc:
            return "NVENC's preset, p1 (fastest) to p7 (best compression).\np4 is its default; the GPU does the work "
                   "either way, so even p7 is quick.";
        case Family::Qsv: return "Quick Sync's preset: encoding speed vs compression efficiency.\nmedium is its default.";
        case Family::Amf:
            return "AMF's quality preset (-quality): speed, balanced or quality.\nbalanced is the middle; quality costs "
                   "a little speed for a better picture at the same QP.";
        case Family::Software: break;
    }
    return "Encoding speed vs compression efficiency.\nFaster presets encode quicker but produce larger files at the "
           "same CRF.\nSlower presets squeeze more compression from the encoder but take longer.";
}

// The lower limit for the Crf intent: with NVENC or Quick Sync a 0 is raised to 1. The upper limit
// is 51 for each family.
std::uint32_t quality_min(Family family) { return family == Family::Nvenc || family == Family::Qsv ? 1 : 0; }

namespace {

// Returns a reference so that Apply can write through it. Each family has its own field, so
// switching codecs and back finds the earlier preset again.
std::size_t& preset_field(EncodeChoices& e, Family family) {
    switch (family) {
        case Family::Nvenc: return e.nvenc_preset;
        case Family::Qsv: return e.qsv_preset;
        case Family::Amf: return e.amf_quality;
        case Family::Software: break;
    }
    return e.preset;
}

// Names the settings that are switched on but have no effect when only audio is written.
std::string audio_only_note(const VideoEditorApp& app) {
    bool reframes = false;
    // The bounds are taken only with media loaded. A frame size counts only if it is enabled and
    // actually changes the picture within them.
    if (app.session.media) {
        const framing::PictureBounds bounds = ops::picture_bounds(app);
        for (const auto& size : app.prefs.frame_variants)
            if (size.enabled && size.reframes(bounds)) reframes = true;
    }
    const bool text = std::any_of(app.text.texts.begin(), app.text.texts.end(), [](const auto& t) { return !t.is_blank(); });
    // Tonemapping is worth mentioning only when it is on and the source is HDR.
    const bool hdr = app.encode.apply_tonemapping && app.session.media && app.session.media->is_hdr;
    const std::array<std::optional<std::string_view>, 4> words{
        reframes ? std::optional<std::string_view>("frame sizes") : std::nullopt,
        app.encode.two_pass_enabled ? std::optional<std::string_view>("2-pass") : std::nullopt,
        hdr ? std::optional<std::string_view>("HDR tonemapping") : std::nullopt,
        text ? std::optional<std::string_view>("text") : std::nullopt};
    return ignoring_note("Audio-only mode — video streams are dropped (libmp3lame).", words);
}

std::string animation_note(const VideoEditorApp& app, bool webp) {
    const std::array<std::optional<std::string_view>, 2> words{
        app.encode.two_pass_enabled ? std::optional<std::string_view>("2-pass") : std::nullopt,
        app.audio.sidechain ? std::optional<std::string_view>("sidechain compression") : std::nullopt};
    return ignoring_note(fmt::format("Animation — silent, no audio stream is written ({}).", webp ? "libwebp" : "gif"),
                         words);
}

// Storing an equal value returns an empty Effect, so picking the current choice again doesn't mark
// anything as dirty.
template <class T>
Effect set(T& field, const T& value, bool dirty = true) {
    if (field == value) return {};
    field = value;
    return {true, dirty};
}

// One overload for each intent. Indices out of range are ignored, while numbers are clamped to
// their range.
struct Apply {
    VideoEditorApp& app;
    // Members are initialised in the order they are declared, so this reference has to come after
    // app.
    EncodeChoices& e = app.encode;

    Effect operator()(const intent::Tonemap& i) { return set(e.apply_tonemapping, i.on); }
    Effect operator()(const intent::Container& i) {
        if (i.index >= container_names.size() || i.index == e.container) return {};
        e.container = i.index;
        // The new container must be stored first, since the codecs are fitted to it.
        ops::snap_codecs_to_container(app);
        return {true, true};
    }
    Effect operator()(const intent::VideoCodec& i) {
        if (i.index >= video_codec_names.size() || i.index == e.video_codec) return {};
        e.video_codec = i.index;
        // The container follows the codec: libvpx-vp9 selects webm and any other codec mp4,
        // whatever was chosen before. Both are set before the snap, which then works on the new
        // pair.
        e.container = CONTAINERS.index_of(video_codec_names[i.index] == "libvpx-vp9" ? "webm" : "mp4");
        ops::snap_codecs_to_container(app);
        return {true, true};
    }
    Effect operator()(const intent::Crf& i) {
        // The range depends on the family of the codec that is selected now, not on anything
        // carried by the intent.
        const Family f = family_of(VIDEO_CODECS.name_at(e.video_codec));
        return set(e.crf, std::clamp<std::uint32_t>(i.value, quality_min(f), 51));
    }
    Effect operator()(const intent::Preset& i) {
        const Family f = family_of(VIDEO_CODECS.name_at(e.video_codec));
        // The lists can differ in length, so the index is checked against the one for the current
        // family.
        if (i.index >= preset_names(f).size()) return {};
        return set(preset_field(e, f), i.index);
    }
    Effect operator()(const intent::Faststart& i) { return set(e.faststart, i.on); }
    Effect operator()(const intent::TwoPass& i) {
        // Returning early on an unchanged value matters here, because going on would throw away
        // the job list and any edits in it.
        if (e.two_pass_enabled == i.on) return {};
        e.two_pass_enabled = i.on;
        // Every job is built again with the new number of passes, edited ones too.
        app.outputs.jobs.clear();
        return {true, true};
    }
    Effect operator()(const intent::TwoPassSize& i) {
        const auto mb = two_pass_size_value(i.mb);
        // A number that isn't finite leaves the stored size as it was.
        return mb ? set(e.two_pass_size_mb, *mb) : Effect{};
    }
    Effect operator()(const intent::AudioCodec& i) {
        if (i.index >= audio_codec_names.size()) return {};
        return set(e.audio_codec, i.index);
    }
    Effect operator()(const intent::AnimFps& i) {
        const auto fps = anim_fps_value(i.fps);
        return fps ? set(e.anim_fps, *fps) : Effect{};
    }
    Effect operator()(const intent::AnimLoop& i) { return set(e.anim_loop, i.on); }
    // The values are unsigned, so an upper limit is enough: 100 here and 6 for the effort below.
    Effect operator()(const intent::WebpQuality& i) { return set(e.webp_quality, std::min<std::uint32_t>(i.value, 100)); }
    Effect operator()(const intent::WebpEffort& i) { return set(e.webp_effort, std::min<std::uint32_t>(i.value, 6)); }
    Effect operator()(const intent::WebpLossless& i) { return set(e.webp_lossless, i.on); }
    // 256 is the largest colour table a GIF can hold.
    Effect operator()(const intent::GifColors& i) { return set(e.gif_colors, std::clamp<std::uint32_t>(i.value, 4, 256)); }
    Effect operator()(const intent::GifDither& i) {
        return i.index < gif_dither_names.size() ? set(e.gif_dither, i.index) : Effect{};
    }
    Effect operator()(const intent::GifPalette& i) {
        return i.index < gif_palette_names.size() ? set(e.gif_palette, i.index) : Effect{};
    }
    Effect operator()(const intent::CreateFolder&) {
        std::error_code error;
        const std::filesystem::path folder = platform::path_from_utf8(e.output_dir);
        // With an error code the call reports failure instead of throwing, and a folder that
        // already exists is not an error. A failure is added to the problems, which view lists and
        // counts as blockers.
        std::filesystem::create_directories(folder, error);
        if (error) {
            app.outputs.problems.emplace_back(ProblemTopic::General,
                                              fmt::format("Couldn't create {}: {}", e.output_dir, error.message()));
            return {};
        }
        // The folder was made but no setting was altered, so this is a change without the dirty
        // flag.
        return {true, false};
    }
    // Queueing arrives with the queue operations; the button stays inert.
    Effect operator()(const intent::AddToQueue&) {
        ops::add_to_queue(app);
        return {};
    }
    // Opening a window changes no setting, so the Effect stays empty.
    Effect operator()(const intent::ShowPresets&) {
        app.windows.show_presets = true;
        return {};
    }
    Effect operator()(const intent::ShowPaths&) {
        app.windows.show_paths = true;
        return {};
    }
};

}  // namespace

Effect apply(VideoEditorApp& app, const Intent& intent) {
    Apply a{app};
    // The visitor holds a reference to app, so its writes land in the caller's state. An intent
    // type without an overload fails to compile.
    return std::visit(a, intent);
}

View view(const VideoEditorApp& app) {
    View v;
    const EncodeChoices& e = app.encode;
    // The load error and tool status are set before the media check, so they show even when no
    // file is open.
    v.load_error = app.session.load_error;
    v.tool_status = app.tools.tool_check ? app.tools.tool_check->short_status() : "Checking FFmpeg…";
    // From here on the code may dereference the media freely.
    if (!app.session.media) return v;
    const MediaInfo& m = *app.session.media;
    v.has_media = true;
    v.media_rows = {{"File", m.file_name},
                    {"Duration", clock_text(m.duration)},
                    {"Resolution", fmt::format("{} × {}", m.width, m.height)},
                    {"Video codec", m.video_codec},
                    {"Audio codec", m.audio_codec.value_or("No audio")},
                    {"Frame rate", frame_rate_text(m.fps) + " fps"},
                    {"Bitrate", m.bitrate_kbps ? fmt::format("{} kbps", m.bitrate_kbps) : "Unknown"}};
    v.is_hdr = m.is_hdr;
    v.hdr_label = m.hdr_label;
    v.transfer = m.color_transfer;
    v.primaries = m.color_primaries;
    v.tonemap = e.apply_tonemapping;
    v.container = e.container;
    v.container_reasons = container_reasons(app);
    const std::string_view container = CONTAINERS.name_at(e.container);
    // The container alone decides the mode; a name other than these three means ordinary video.
    v.mode = container == "mp3" ? Mode::AudioOnly : container == "gif" ? Mode::Gif : container == "webp" ? Mode::WebP : Mode::Video;
    if (v.mode == Mode::AudioOnly) v.note = audio_only_note(app);
    if (v.mode == Mode::Gif || v.mode == Mode::WebP) v.note = animation_note(app, v.mode == Mode::WebP);
    v.anim_fps = e.anim_fps;
    v.anim_loop = e.anim_loop;
    v.webp_quality = e.webp_quality;
    v.webp_effort = e.webp_effort;
    v.webp_lossless = e.webp_lossless;
    v.gif_colors = e.gif_colors;
    v.gif_dither = e.gif_dither;
    v.gif_palette = e.gif_palette;
    v.video_codec = e.video_codec;
    // Points into the app's own optional, or is null while the check has no result, which
    // video_codec_rows accepts.
    const ToolCheck* check = app.tools.tool_check ? &*app.tools.tool_check : nullptr;
    v.video_rows = video_codec_rows(check, e.video_codec);
    const std::string_view codec = VIDEO_CODECS.name_at(e.video_codec);
    v.is_copy = codec == "copy";
    v.family = family_of(codec);
    v.crf = e.crf;
    // Hardware encoders have a preset in each case; among the software ones it is offered for
    // libx264 and libx265 only.
    v.show_preset = v.family != Family::Software || codec == "libx264" || codec == "libx265";
    // This reads the same fields as preset_field, which can't be used here because it needs a
    // mutable EncodeChoices.
    switch (v.family) {
        case Family::Nvenc: v.preset = e.nvenc_preset; break;
        case Family::Qsv: v.preset = e.qsv_preset; break;
        case Family::Amf: v.preset = e.amf_quality; break;
        case Family::Software: v.preset = e.preset; break;
    }
    v.faststart = e.faststart;
    v.two_pass_checked = e.two_pass_enabled;
    // Kept apart from the checkbox, which can stay ticked while the codec or output mode rules two
    // passes out.
    v.two_pass_in_effect = two_pass_in_effect(e.two_pass_enabled, codec, ops::output_mode(app));
    v.two_pass_size_mb = e.two_pass_size_mb;
    v.several_jobs = app.outputs.jobs.size() >= 2;
    v.audio_codec = e.audio_codec;
    v.audio_reasons = audio_codec_reasons(app);
    std::vector<std::string> blockers;
    for (const auto& [topic, text] : app.outputs.problems) {
        v.problem_lines.push_back(text);
        blockers.push_back(text);
        // The folder to create is offered once, however many problems concern it.
        if (topic == ProblemTopic::OutputFolder && !v.create_folder) v.create_folder = e.output_dir;
    }
    for (std::string& failure : ops::check_failures(app, app.outputs.jobs.size() >= 2)) {
        // The text is copied here before the next line moves it away, so the two steps can't be
        // swapped.
        v.problem_lines.push_back(failure);
        blockers.push_back(std::move(failure));
    }
    v.show_tracks = app.audio.audio_streams.size() >= 2;
    v.clip_line = fmt::format("Clip: {} – {}", clock_text(app.session.in_secs), clock_text(app.session.out_secs));
    v.duration_line = "Duration: " + clock_text(app.session.out_secs - app.session.in_secs);
    v.estimate_line = size_estimate_text(estimate_inputs(app));
    // An empty job list also prevents queueing, even when nothing is reported as wrong.
    v.can_queue = blockers.empty() && !app.outputs.jobs.empty();
    std::string joined;
    // The separator goes before each entry but the first, whose dash is already in the heading
    // below. The heading is built even without blockers, so the text means something only when
    // there are some.
    for (const auto& b : blockers) joined += (joined.empty() ? "" : "\n- ") + b;
    v.blocker_text = "These settings can't be encoded as they are:\n- " + joined;
    return v;
}

}  // namespace app::panels::left
