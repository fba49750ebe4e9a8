/*
 * Sits between the stored encode choices and the panel that draws them. Going out, view reads the
 * app state into a plain View; coming back, apply sends one Intent through the Apply visitor,
 * which writes the state and returns a Change saying what the caller has to refresh. Both
 * directions work out the encoder family from the stored codec, and that family picks the preset
 * list, the captions, the lowest quality number and the preset field in use. The quality limits
 * and preset index therefore have meaning only together with the current codec.
 */
#include "app/panels/encode_settings.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "platform/path.hpp"

namespace app::panels::encode_settings {

// The comma depends on whether the list already has text, not on the position, so empty slots
// leave no stray separators: none, "2-pass", none, "text" ends the message with " Ignoring 2-pass,
// text."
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

std::optional<double> two_pass_size_value(double typed) {
    // Tested before the clamp, because a NaN would pass through std::clamp unchanged and an
    // infinity would quietly become a limit.
    if (!std::isfinite(typed)) return std::nullopt;
    // Both limits are whole, so rounding after the clamp can't leave the range: 0.3 gives 1, 12.5
    // gives 13 and 250000 gives 100000.
    return std::round(std::clamp(typed, 1.0, 100000.0));
}

std::span<const std::string_view> preset_names(Family family) {
    switch (family) {
        case Family::Nvenc: return nvenc_preset_names;
        case Family::Qsv: return qsv_preset_names;
        case Family::Amf: return amf_quality_names;
        case Family::Software: break;
    }
    // Qualified, because inside this namespace the plain name finds this function and not the
    // list.
    return app::preset_names;
}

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

// The Crf intent, the view and the slider take their lower limit from here, so a number the slider
// offers is one apply stores as it is. The upper limit is 51 for all the families.
std::uint32_t quality_min(Family family) { return family == Family::Nvenc || family == Family::Qsv ? 1 : 0; }

namespace {

// The family's preset choice, of a mutable or a const record.
template <class Choices>
auto& preset_field(Choices& e, Family family) {
    switch (family) {
        case Family::Nvenc: return e.nvenc_preset;
        case Family::Qsv: return e.qsv_preset;
        case Family::Amf: return e.amf_quality;
        case Family::Software: break;
    }
    return e.preset;
}


std::string audio_only_note(const VideoEditorApp& app) {
    bool reframes = false;
    // The bounds are asked for only with media loaded; without it, enabled frame sizes go
    // unmentioned.
    if (app.session.media) {
        const framing::PictureBounds bounds = ops::picture_bounds(app);
        for (const auto& size : app.prefs.frame_variants)
            if (size.enabled && size.reframes(bounds)) reframes = true;
    }
    // Blank text boxes don't count, so an empty box doesn't put "text" in the note.
    const bool text = std::any_of(app.text.texts.begin(), app.text.texts.end(), [](const auto& t) { return !t.is_blank(); });
    const bool hdr = app.encode.apply_tonemapping && app.session.media && app.session.media->is_hdr;
    // The order here is the order in the sentence. The views point at string literals, so they
    // outlive the array.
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

// Visitor with one overload for each alternative of Intent; std::visit won't compile if a new
// alternative has none. The member app has to stay declared before e, which is initialised from
// it.
struct Apply {
    VideoEditorApp& app;
    EncodeChoices& e = app.encode;

    Change operator()(const intent::Crf& i) {
        const Family f = codec_choosers::family_of(VIDEO_CODECS.name_at(e.video_codec));
        // The limit follows the codec stored now: with NVENC a 0 is stored as 1, with a software
        // codec it stays 0, and 60 becomes 51 in either case.
        return store_choice(e.crf, std::clamp<std::uint32_t>(i.value, quality_min(f), 51));
    }
    Change operator()(const intent::Preset& i) {
        const Family f = codec_choosers::family_of(VIDEO_CODECS.name_at(e.video_codec));
        // Checked against the list of the codec stored now, so an index taken from another
        // family's longer list is dropped and never stored out of range.
        if (i.index >= preset_names(f).size()) return changed::nothing;
        return store_choice(preset_field(e, f), i.index);
    }
    Change operator()(const intent::Faststart& i) { return store_choice(e.faststart, i.on); }
    Change operator()(const intent::TwoPass& i) {
        // An unchanged value must leave here, or it would throw away the job list below, with the
        // edits made to it.
        if (e.two_pass_enabled == i.on) return changed::nothing;
        e.two_pass_enabled = i.on;
        // Every job is built again with the new number of passes, edited ones too.
        app.outputs.jobs.clear();
        return changed::saved_outputs;
    }
    Change operator()(const intent::TwoPassSize& i) {
        // A number that isn't finite leaves the stored size as it was; others are stored clamped
        // and rounded, so 0.4 is stored as 1.
        const auto mb = two_pass_size_value(i.mb);
        return mb ? store_choice(e.two_pass_size_mb, *mb) : changed::nothing;
    }
    // A folder made is no saved setting, but the jobs' checks see it.
    Change operator()(const intent::CreateFolder&) {
        std::error_code error;
        const std::filesystem::path folder = platform::path_from_utf8(e.output_dir);
        // The error_code overload reports failure without throwing. Its bool result is no test of
        // success, as it is also false when the folder already exists, so only the error decides.
        std::filesystem::create_directories(folder, error);
        if (error) {
            // view lists this among the problem lines. The General topic doesn't itself bring up
            // the folder button; only an OutputFolder problem does.
            app.outputs.problems.emplace_back(ProblemTopic::General,
                                              fmt::format("Couldn't create {}: {}", e.output_dir, error.message()));
            return changed::nothing;
        }
        return changed::outputs;
    }
    Change operator()(const codec_choosers::Intent& i) { return codec_choosers::apply(app, i); }
    Change operator()(const animation_settings::Intent& i) { return animation_settings::apply(app, i); }
};

}  // namespace

Change apply(VideoEditorApp& app, const Intent& intent) { return std::visit(Apply{app}, intent); }

View view(const VideoEditorApp& app) {
    View v;
    const EncodeChoices& e = app.encode;
    v.choosers = codec_choosers::view(app);
    v.mode = ops::output_mode(app);
    if (v.mode.is<OutputMode::AudioOnly>()) v.note = audio_only_note(app);
    if (v.mode.is<OutputMode::Gif>() || v.mode.is<OutputMode::WebP>())
        v.note = animation_note(app, v.mode.is<OutputMode::WebP>());
    v.animation = animation_settings::view(app);
    const std::string_view codec = VIDEO_CODECS.name_at(e.video_codec);
    // A copied stream isn't encoded, so the drawing leaves out the quality and two-pass rows.
    v.is_copy = codec == "copy";
    v.family = codec_choosers::family_of(codec);
    // The value the command uses: a hardware encoder takes no 0.
    v.crf = std::clamp<std::uint32_t>(e.crf, quality_min(v.family), 51);
    // The hardware families always have a preset row, software codecs only when they are libx264
    // or libx265.
    v.show_preset = v.family != Family::Software || codec == "libx264" || codec == "libx265";
    v.preset = preset_field(e, v.family);
    v.faststart = e.faststart;
    v.two_pass_checked = e.two_pass_enabled;
    // Kept apart from the checked flag: the stored choice can be on while the codec or the output
    // mode keeps it from applying.
    v.two_pass_in_effect = two_pass_in_effect(e.two_pass_enabled, codec, v.mode);
    v.two_pass_size_mb = e.two_pass_size_mb;
    v.several_jobs = app.outputs.jobs.size() >= 2;
    for (const auto& [topic, text] : app.outputs.problems) {
        v.problem_lines.push_back(text);
        // One match is enough, since a further folder problem would name the same output_dir.
        if (topic == ProblemTopic::OutputFolder && !v.create_folder) v.create_folder = e.output_dir;
    }
    // Added after the stored problems and worked out afresh on each call, so these lines go away
    // once their cause does. The second argument is the same two-or-more test as several_jobs.
    for (std::string& failure : ops::check_failures(app, app.outputs.jobs.size() >= 2))
        v.problem_lines.push_back(std::move(failure));
    return v;
}

}  // namespace app::panels::encode_settings
