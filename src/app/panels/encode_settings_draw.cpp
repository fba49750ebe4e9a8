/*
 * Draws the View with ImGui and returns what the user asked for as a list of intents, without
 * touching the app state. Widgets edit local copies of the view's values, so a change lasts only
 * if the caller applies the returned intents and builds the next view from the result. The output
 * mode decides which rows appear between the container chooser and the problem lines.
 */
#include "app/panels/encode_settings.hpp"
#include "app/panels/settings_rows_draw.hpp"
#include "app/ui/colours.hpp"
#include "imgui.h"
#include "toolkit/frame.hpp"

namespace app::panels::encode_settings {

namespace {

using namespace settings_rows;

void video_rows(const View& v, toolkit::Frame& frame, std::vector<Intent>& out) {
    if (auto i = codec_choosers::draw_video_codec(v.choosers, frame)) out.emplace_back(*i);
    if (!v.is_copy) {
        caption(quality_caption(v.family), quality_tip(v.family));
        int crf = static_cast<int>(v.crf);
        const int lo = static_cast<int>(quality_min(v.family));
        ImGui::SetNextItemWidth(combo_w);
        ImGui::BeginDisabled(v.two_pass_in_effect);
        // AlwaysClamp also holds numbers typed after Ctrl+click to the limits, which the slider
        // alone wouldn't do.
        const bool changed = ImGui::SliderInt("##crf", &crf, lo, 51, "%d", ImGuiSliderFlags_AlwaysClamp);
        // Has to be asked while the slider is still the last item. ImGui reports a disabled item
        // as not hovered unless AllowWhenDisabled is given, and disabled is just when this tooltip
        // is wanted.
        const bool hovered = v.two_pass_in_effect && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        ImGui::EndDisabled();
        if (hovered) ImGui::SetTooltip("%s", "CRF is ignored in 2-pass mode — the encoder targets the chosen file size instead.");
        if (changed && !v.two_pass_in_effect)
            out.emplace_back(intent::Crf{animation_settings::whole_in(crf, static_cast<std::uint32_t>(lo), 51)});
    }
    if (v.show_preset) {
        caption(preset_caption(v.family), preset_tip(v.family));
        if (auto i = list_combo("##preset", preset_names(v.family), v.preset)) out.emplace_back(intent::Preset{*i});
    }
    // Outside the is_copy test: fast start concerns how the file is laid out, not how the video is
    // encoded, so it applies to copied streams too.
    bool faststart = v.faststart;
    if (ImGui::Checkbox("Fast start", &faststart)) out.emplace_back(intent::Faststart{faststart});
    tip("Put the index at the start of the file, so playback can begin before it has fully downloaded (-movflags "
        "+faststart, MP4/MOV)", 0);
    if (!v.is_copy) {
        const bool software = v.family == Family::Software;
        // Shows the stored choice, not whether it applies, so with a hardware codec the box can be
        // ticked and greyed at once.
        bool two_pass = v.two_pass_checked;
        ImGui::BeginDisabled(!software);
        const bool toggled = ImGui::Checkbox("2-pass size limit:", &two_pass);
        const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        ImGui::EndDisabled();
        if (hovered)
            ImGui::SetTooltip("%s", software ? "Run ffmpeg twice to hit a target file size.\nPass 1 analyses the video; "
                                               "pass 2 encodes at the derived bitrate.\nOverrides CRF — the encoder "
                                               "targets the chosen size, not quality."
                                             : "A hardware encoder makes one pass, so it can't aim at a file size. Pick "
                                               "libx264 or libx265 for a size limit.");
        if (toggled && software) out.emplace_back(intent::TwoPass{two_pass});
        // Follows the effect, not the tick: a greyed but ticked box shows no size field.
        if (v.two_pass_in_effect) {
            ImGui::SameLine();
            double mb = v.two_pass_size_mb;
            // DragScalar takes its limits by pointer, in the type of the value. They match the
            // range two_pass_size_value clamps to, so applying the size only rounds it.
            const double lo = 1, hi = 100000;
            ImGui::SetNextItemWidth(110);
            if (ImGui::DragScalar("##two_pass_mb", ImGuiDataType_Double, &mb, 10.0f, &lo, &hi,
                                  v.several_jobs ? "%.0f MB each" : "%.0f MB", ImGuiSliderFlags_AlwaysClamp))
                out.emplace_back(intent::TwoPassSize{mb});
        }
    }
    if (auto i = codec_choosers::draw_audio_codec(v.choosers)) out.emplace_back(*i);
}

}  // namespace

std::vector<Intent> draw(const View& v, toolkit::Frame& frame) {
    const Fonts f = fonts_of(frame);
    std::vector<Intent> out;
    // The pop below repeats this test; the two must agree or ImGui's font stack goes out of
    // balance.
    if (f.strong) ImGui::PushFont(f.strong);
    ImGui::TextUnformatted("Encode settings");
    if (f.strong) ImGui::PopFont();
    // Drawn before the mode is looked at, so the container can be changed in audio-only, animation
    // and video modes alike.
    if (auto i = codec_choosers::draw_container(v.choosers)) out.emplace_back(*i);
    if (v.mode.is<OutputMode::AudioOnly>()) {
        coloured(ui::caption_grey, v.note, f.small);
    } else if (v.mode.is<OutputMode::Gif>() || v.mode.is<OutputMode::WebP>()) {
        coloured(ui::caption_grey, v.note, f.small);
        for (animation_settings::Intent& i : animation_settings::draw(v.animation)) out.emplace_back(std::move(i));
    } else {
        video_rows(v, frame, out);
    }
    // Below the mode branches, so problems show whichever rows were drawn.
    for (const std::string& line : v.problem_lines) coloured(ui::red, "⚠ " + line);
    if (v.create_folder) {
        if (ImGui::Button("Create folder")) out.emplace_back(intent::CreateFolder{});
        tip(v.create_folder->c_str(), 0);
    }
    return out;
}

}  // namespace app::panels::encode_settings
