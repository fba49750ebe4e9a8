/*
 * Draws the three choosers and returns a pick as an intent, or nothing when no entry was picked.
 * The container and audio choosers go through the shared capability_combo with one reason per
 * name. The video chooser builds its own popup, because its rows come in groups under headings and
 * carry notes of their own. None of them changes the view or the app.
 */
#include "app/panels/codec_choosers.hpp"
#include "app/panels/settings_rows_draw.hpp"
#include "app/state/choices.hpp"
#include "app/ui/colours.hpp"
#include "imgui.h"

namespace app::panels::codec_choosers {

namespace {

using namespace settings_rows;

// What this says about the GPU entries has to stay in step with video_codec_rows, which decides
// which of them get a row.
constexpr const char* video_help =
    "libx264: H.264 — widest device compatibility.\nlibx265: H.265/HEVC — ~45% smaller at equal quality, slower to "
    "encode.\nlibvpx-vp9: VP9 — open-source, best paired with WebM/Opus.\ncopy: Remux the original stream without "
    "re-encoding.\n\nHardware (GPU): H.264 or HEVC on an NVIDIA (nvenc), Intel (qsv) or AMD (amf) GPU — many times "
    "faster, but larger files than x264/x265 at the same quality, and no 2-pass. Each is tried on this machine at "
    "startup, and only those that work are listed.";
constexpr const char* container_help =
    "mp4: Best compatibility — ideal for H.264/H.265.\nmkv: Flexible Matroska format — accepts virtually any "
    "codec.\nmov: Apple QuickTime format.\nwebm: Open format designed for VP9 + Opus.\nmp3: Audio-only — strips video, "
    "encodes with libmp3lame.\ngif: Silent animation, 256 colours, plays anywhere.\nwebp: Silent animation — far "
    "smaller than GIF at the same quality, but not accepted everywhere.\n\nA format this FFmpeg build cannot write is "
    "listed but not selectable.";
constexpr const char* audio_help =
    "aac: Widely compatible — good default for MP4/MOV.\nlibopus: Better quality at low bitrates — ideal for voice and "
    "streaming.\ncopy: Pass the original audio through without re-encoding.";

}  // namespace

// The names and the reasons run in parallel, so the index that comes back is the one the intent
// needs.
std::optional<Intent> draw_container(const View& v) {
    if (auto i = capability_combo("Container:", container_help, container_names, v.container, v.container_reasons))
        return intent::Container{*i};
    return std::nullopt;
}

std::optional<Intent> draw_video_codec(const View& v, toolkit::Frame& frame) {
    const Fonts f = fonts_of(frame);
    // Kept until the popup is closed; returning from inside the loop would skip PopID and EndCombo
    // and leave ImGui's stacks unbalanced.
    std::optional<std::size_t> picked;
    caption("Video codec:", video_help);
    ImGui::SetNextItemWidth(combo_w);
    if (ImGui::BeginCombo("##Video codec:", std::string(VIDEO_CODECS.name_at(v.video_codec)).c_str())) {
        // Draws either the "copy" row or all the others of a list. The software list is passed
        // twice, because "copy" sits in it but is shown under a heading of its own.
        auto rows = [&](const std::vector<Row>& list, bool copy) {
            for (const Row& row : list) {
                if ((video_codec_names[row.index] == "copy") != copy) continue;
                // A codec index lands in just one of the two lists, so it is unique within the
                // popup.
                ImGui::PushID(static_cast<int>(row.index));
                if (entry(row.label, row.enabled, row.index == v.video_codec, row.note)) picked = row.index;
                ImGui::PopID();
            }
        };
        heading("Software (CPU)", f);
        rows(v.video_rows.software, false);
        ImGui::Separator();
        heading("Hardware (GPU)", f);
        rows(v.video_rows.hardware, false);
        // A chosen GPU encoder that does not work still has a row, so this line appears only when
        // there is no GPU row at all.
        if (v.video_rows.hardware.empty()) {
            coloured(ui::position_grey, v.video_rows.still_checking ? "Checking this machine…" : "None works on this machine",
                     f.small, false);
            tip("FFmpeg paths lists each one, and why", 0);
        }
        ImGui::Separator();
        heading("No re-encode", f);
        rows(v.video_rows.software, true);
        ImGui::EndCombo();
    }
    if (picked) return intent::VideoCodec{*picked};
    return std::nullopt;
}

std::optional<Intent> draw_audio_codec(const View& v) {
    if (auto i = capability_combo("Audio codec:", audio_help, audio_codec_names, v.audio_codec, v.audio_reasons))
        return intent::AudioCodec{*i};
    return std::nullopt;
}

}  // namespace app::panels::codec_choosers
