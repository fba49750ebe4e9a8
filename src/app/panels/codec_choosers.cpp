/*
 * Works out which containers and codecs can be offered, and carries out a pick on app.encode. view
 * gathers the current choices with their rows and reasons: the tool check decides the video rows,
 * while the ops capability calls decide the other two lists. An entry is known by its index in the
 * matching name array, not by its place in the popup. apply visits the intent with Apply, which
 * checks the index, stores it and then, for a container or video codec, has the codecs fitted to
 * the container.
 */
#include "app/panels/codec_choosers.hpp"

#include <fmt/format.h>

#include "app/ops/capabilities.hpp"
#include "app/state/choices.hpp"
#include "engine/ffmpeg/encoders.hpp"

namespace app::panels::codec_choosers {

// A name without a GPU API counts as software, as does an API value outside the three cases.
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

}  // namespace

VideoRows video_codec_rows(const ToolCheck* check, std::size_t chosen) {
    VideoRows rows;
    // Held back until the loop ends, so that it comes last wherever it stands in the name array.
    std::optional<Row> copy;
    for (std::size_t i = 0; i < video_codec_names.size(); ++i) {
        const std::string_view name = video_codec_names[i];
        const Family family = family_of(name);
        if (family == Family::Software) {
            Row row{std::string(name), std::nullopt, i, true};
            // "copy" is no encoder, so it is not looked up in the check and stays enabled.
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
            // A working name that starts with "hevc", of family Nvenc and with ten_bit set, gets
            // the note "HEVC on the GPU, through NVIDIA NVENC, 8- or 10-bit". Any other start is
            // described as H.264.
            rows.hardware.push_back({std::string(name),
                                     fmt::format("{} on the GPU, through {}{}", name.starts_with("hevc") ? "HEVC" : "H.264",
                                                 api_name(family), works->ten_bit ? ", 8- or 10-bit" : ", 8-bit"),
                                     i, true});
        } else if (std::holds_alternative<HwStatus::NotChecked>(status.value)) {
            rows.still_checking = true;
            // A GPU encoder not known to work gets a row only when it is the chosen one, disabled
            // and with the reason as its note; the current choice thus stays visible in the popup.
            if (i == chosen) rows.hardware.push_back({unavailable, "Still checking whether it runs on this machine", i, false});
        } else if (const auto* fails = std::get_if<HwStatus::Fails>(&status.value)) {
            if (i == chosen) rows.hardware.push_back({unavailable, fails->reason, i, false});
        } else if (i == chosen) {
            rows.hardware.push_back({unavailable, "Not in this FFmpeg build", i, false});
        }
    }
    if (copy) rows.software.push_back(*copy);
    return rows;
}

// Entry i belongs to container_names[i], so one reason is pushed for each name, an empty one
// included.
std::vector<std::optional<std::string>> container_reasons(const VideoEditorApp& app) {
    std::vector<std::optional<std::string>> out;
    for (std::string_view name : container_names)
        out.push_back(ops::can_write_container(app, name) ? std::nullopt : std::optional<std::string>("not in this build"));
    return out;
}

std::vector<std::optional<std::string>> audio_codec_reasons(const VideoEditorApp& app) {
    std::vector<std::optional<std::string>> out;
    for (std::string_view name : audio_codec_names)
        out.push_back(ops::can_encode(app, name) ? std::nullopt : std::optional<std::string>("not in this build"));
    return out;
}

// "webm" with the reason "not in this build" gives "webm — not in this build"; without a reason
// the name stands alone.
std::string capability_label(std::string_view name, const std::optional<std::string>& reason) {
    return reason ? fmt::format("{} — {}", name, *reason) : std::string(name);
}

View view(const VideoEditorApp& app) {
    const EncodeChoices& e = app.encode;
    View v;
    v.container = e.container;
    v.container_reasons = container_reasons(app);
    v.video_codec = e.video_codec;
    const ToolCheck* check = app.tools.tool_check ? &*app.tools.tool_check : nullptr;
    v.video_rows = video_codec_rows(check, e.video_codec);
    v.audio_codec = e.audio_codec;
    v.audio_reasons = audio_codec_reasons(app);
    return v;
}

namespace {

// The reference e is initialised from app, so app must stay declared before it.
struct Apply {
    VideoEditorApp& app;
    EncodeChoices& e = app.encode;

    Change operator()(const intent::Container& i) {
        // The index is checked before it is used, and a repeated pick ends here without a report
        // of changed outputs.
        if (i.index >= container_names.size() || i.index == e.container) return changed::nothing;
        e.container = i.index;
        // Runs after the new index is stored, since it is handed only the app and reads the choice
        // from there.
        ops::snap_codecs_to_container(app);
        return changed::saved_outputs;
    }
    Change operator()(const intent::VideoCodec& i) {
        if (i.index >= video_codec_names.size() || i.index == e.video_codec) return changed::nothing;
        e.video_codec = i.index;
        // The container follows the codec: webm for libvpx-vp9 and mp4 for every other entry,
        // "copy" included, whatever was chosen before. Both are stored before the codecs are
        // snapped.
        e.container = CONTAINERS.index_of(video_codec_names[i.index] == "libvpx-vp9" ? "webm" : "mp4");
        ops::snap_codecs_to_container(app);
        return changed::saved_outputs;
    }
    Change operator()(const intent::AudioCodec& i) {
        if (i.index >= audio_codec_names.size() || i.index == e.audio_codec) return changed::nothing;
        e.audio_codec = i.index;
        return changed::saved_outputs;
    }
};

}  // namespace

Change apply(VideoEditorApp& app, const Intent& intent) { return std::visit(Apply{app}, intent); }

}  // namespace app::panels::codec_choosers
