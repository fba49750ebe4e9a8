// The left panel: media information, then the encode settings. View, draw,
// then the intents of each half applied before the next is drawn.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/ops/regenerate.hpp"
#include "app/panels/left_panel.hpp"
#include "app/panels/sections.hpp"
#include "app/state/choices.hpp"
#include "imgui.h"
#include "imgui_internal.h"

namespace app::panels {

namespace {

using namespace left;

constexpr float label_w = 90.0f;
constexpr float combo_w = 130.0f;
const ImVec4 grey160(160 / 255.f, 160 / 255.f, 160 / 255.f, 1);
const ImVec4 grey150(150 / 255.f, 150 / 255.f, 150 / 255.f, 1);
const ImVec4 grey130(130 / 255.f, 130 / 255.f, 130 / 255.f, 1);
const ImVec4 red(220 / 255.f, 80 / 255.f, 80 / 255.f, 1);
const ImVec4 amber(1, 200 / 255.f, 60 / 255.f, 1);

struct Fonts {
    ImFont* heading = nullptr;  // "Media info": strong, 15 pt
    ImFont* strong = nullptr;
    ImFont* small = nullptr;
    ImFont* mono = nullptr;
};

void text(const std::string& s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

void coloured(const ImVec4& colour, const std::string& s, ImFont* font = nullptr, bool wrap = true) {
    if (font) ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    if (wrap) ImGui::PushTextWrapPos(0);
    text(s);
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (font) ImGui::PopFont();
}

void tip(const char* s, ImGuiHoveredFlags flags = ImGuiHoveredFlags_AllowWhenDisabled) {
    if (ImGui::IsItemHovered(flags)) ImGui::SetTooltip("%s", s);
}

// The caption cell that begins every settings row: 90 wide, the text
// against the control, the hover text over the whole cell.
void encode_label(const char* caption, const char* hover) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    ImGui::InvisibleButton(caption, ImVec2(label_w, h));
    tip(hover, 0);
    const ImVec2 size = ImGui::CalcTextSize(caption, nullptr, true);
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + label_w - size.x - 4, at.y + (h - size.y) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), caption, ImGui::FindRenderedTextEnd(caption));
    ImGui::SameLine();
}

// A popup entry, greyed and inert when disabled; true when a different entry
// than the chosen one was clicked.
bool entry(const std::string& label, bool enabled, bool selected, const std::optional<std::string>& note) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Selectable(label.c_str(), selected);
    const bool hovered = note && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    if (hovered) ImGui::SetTooltip("%s", note->c_str());
    return clicked && enabled && !selected;
}

std::optional<std::size_t> capability_combo(const char* caption, const char* help, std::span<const std::string_view> names,
                                            std::size_t chosen, const std::vector<std::optional<std::string>>& reasons) {
    std::optional<std::size_t> picked;
    encode_label(caption, help);
    ImGui::SetNextItemWidth(combo_w);
    const std::string shown(chosen < names.size() ? names[chosen] : std::string_view());
    if (ImGui::BeginCombo((std::string("##") + caption).c_str(), shown.c_str())) {
        for (std::size_t i = 0; i < std::min(names.size(), reasons.size()); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (entry(capability_label(names[i], reasons[i]), !reasons[i], i == chosen, std::nullopt)) picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

std::optional<std::size_t> list_combo(const char* id, std::span<const std::string_view> labels, std::size_t chosen) {
    std::optional<std::size_t> picked;
    ImGui::SetNextItemWidth(combo_w);
    const std::string shown(chosen < labels.size() ? labels[chosen] : std::string_view());
    if (ImGui::BeginCombo(id, shown.c_str())) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (entry(std::string(labels[i]), true, i == chosen, std::nullopt)) picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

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

void heading(const char* s, const Fonts& f) { coloured(grey150, s, f.small, false); }

std::optional<std::size_t> video_codec_combo(const View& v, const Fonts& f) {
    std::optional<std::size_t> picked;
    encode_label("Video codec:", video_help);
    ImGui::SetNextItemWidth(combo_w);
    if (ImGui::BeginCombo("##Video codec:", std::string(VIDEO_CODECS.name_at(v.video_codec)).c_str())) {
        auto rows = [&](const std::vector<Row>& list, bool copy) {
            for (const Row& row : list) {
                if ((video_codec_names[row.index] == "copy") != copy) continue;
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
        if (v.video_rows.hardware.empty()) {
            coloured(grey130, v.video_rows.still_checking ? "Checking this machine…" : "None works on this machine", f.small,
                     false);
            tip("FFmpeg paths lists each one, and why", 0);
        }
        ImGui::Separator();
        heading("No re-encode", f);
        rows(v.video_rows.software, true);
        ImGui::EndCombo();
    }
    return picked;
}

void animation_rows(const View& v, std::vector<Intent>& out) {
    encode_label("Frame rate:",
                 "Frames per second in the output.\nThe biggest lever on an animation's size — halving it roughly halves "
                 "the file.\nBoth formats time frames in hundredths of a second, so rates that divide 100 evenly (10, "
                 "12.5, 20, 25, 50) keep exact timing; others drift very slightly.");
    double fps = v.anim_fps;
    const double lo = 1, hi = 60;
    ImGui::SetNextItemWidth(combo_w);
    if (ImGui::DragScalar("##anim_fps", ImGuiDataType_Double, &fps, 0.25f, &lo, &hi, "%.2f fps",
                          ImGuiSliderFlags_AlwaysClamp))
        out.emplace_back(intent::AnimFps{fps});
    encode_label("Playback:", "Whether the animation repeats or stops on its last frame.");
    bool loop = v.anim_loop;
    if (ImGui::Checkbox("Loop forever", &loop)) out.emplace_back(intent::AnimLoop{loop});
    auto slider = [&](const char* id, std::uint32_t value, int lo_i, int hi_i, auto make) {
        int n = static_cast<int>(value);
        ImGui::SetNextItemWidth(combo_w);
        if (ImGui::SliderInt(id, &n, lo_i, hi_i, "%d", ImGuiSliderFlags_AlwaysClamp))
            out.emplace_back(make(whole_in(n, static_cast<std::uint32_t>(lo_i), static_cast<std::uint32_t>(hi_i))));
    };
    if (v.mode == Mode::WebP) {
        encode_label("Quality:",
                     "libwebp's own 0-100 scale — higher is better and larger.\n75 is the encoder's default; 50 is still "
                     "watchable for screen capture.\nIn lossless mode this trades encoding time against file size instead.");
        slider("##webp_quality", v.webp_quality, 0, 100, [](std::uint32_t n) { return intent::WebpQuality{n}; });
        encode_label("Effort:",
                     "How hard libwebp looks for a smaller encoding (0-6).\nHigher costs encoding time only — the quality "
                     "target is unchanged.");
        slider("##webp_effort", v.webp_effort, 0, 6, [](std::uint32_t n) { return intent::WebpEffort{n}; });
        ImGui::Dummy(ImVec2(label_w, 0));
        ImGui::SameLine();
        bool lossless = v.webp_lossless;
        if (ImGui::Checkbox("Lossless", &lossless)) out.emplace_back(intent::WebpLossless{lossless});
        tip("Every pixel exact, and far larger than lossy for camera footage.\nWorth it for screen recordings and flat "
            "graphics.", 0);
    } else {
        encode_label("Colours:",
                     "Size of the palette built from this clip.\nGIF allows 256 at most; fewer colours means a smaller "
                     "file and more banding in gradients.");
        slider("##gif_colors", v.gif_colors, 4, 256, [](std::uint32_t n) { return intent::GifColors{n}; });
        encode_label("Dither:",
                     "How colours the palette doesn't have are approximated.\nDithering hides banding but adds noise, "
                     "which compresses badly — 'None' gives the smallest file and the flattest gradients.");
        if (auto i = list_combo("##gif_dither", gif_dither_labels, v.gif_dither)) out.emplace_back(intent::GifDither{*i});
        encode_label("Palette:",
                     "Which pixels the palette (palettegen) is built from.\nWhole clip: one palette from every frame — the "
                     "usual choice.\nMoving parts: one palette, weighted to what changes between frames, so a still "
                     "background can't use up the colours the action needs. Often smaller for gameplay and screen "
                     "recordings.\nPer frame: a new palette for every frame. The best colour, but each frame carries its "
                     "own palette — commonly 5-10x the size.\nWith one palette, only the part of each frame that changed "
                     "is re-dithered, so still areas don't shimmer and cost almost nothing.");
        if (auto i = list_combo("##gif_palette", gif_palette_labels, v.gif_palette))
            out.emplace_back(intent::GifPalette{*i});
    }
}

void video_rows(const View& v, const Fonts& f, std::vector<Intent>& out) {
    if (auto i = video_codec_combo(v, f)) out.emplace_back(intent::VideoCodec{*i});
    if (!v.is_copy) {
        encode_label(quality_caption(v.family), quality_tip(v.family));
        int crf = static_cast<int>(v.crf);
        const int lo = static_cast<int>(quality_min(v.family));
        ImGui::SetNextItemWidth(combo_w);
        ImGui::BeginDisabled(v.two_pass_in_effect);
        const bool changed = ImGui::SliderInt("##crf", &crf, lo, 51, "%d", ImGuiSliderFlags_AlwaysClamp);
        const bool hovered = v.two_pass_in_effect && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        ImGui::EndDisabled();
        if (hovered) ImGui::SetTooltip("%s", "CRF is ignored in 2-pass mode — the encoder targets the chosen file size instead.");
        if (changed && !v.two_pass_in_effect)
            out.emplace_back(intent::Crf{whole_in(crf, static_cast<std::uint32_t>(lo), 51)});
    }
    if (v.show_preset) {
        encode_label(preset_caption(v.family), preset_tip(v.family));
        if (auto i = list_combo("##preset", preset_names(v.family), v.preset)) out.emplace_back(intent::Preset{*i});
    }
    bool faststart = v.faststart;
    if (ImGui::Checkbox("Fast start", &faststart)) out.emplace_back(intent::Faststart{faststart});
    tip("Put the index at the start of the file, so playback can begin before it has fully downloaded (-movflags "
        "+faststart, MP4/MOV)", 0);
    if (!v.is_copy) {
        const bool software = v.family == Family::Software;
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
        if (v.two_pass_in_effect) {
            ImGui::SameLine();
            double mb = v.two_pass_size_mb;
            const double lo = 1, hi = 100000;
            ImGui::SetNextItemWidth(110);
            if (ImGui::DragScalar("##two_pass_mb", ImGuiDataType_Double, &mb, 10.0f, &lo, &hi,
                                  v.several_jobs ? "%.0f MB each" : "%.0f MB", ImGuiSliderFlags_AlwaysClamp))
                out.emplace_back(intent::TwoPassSize{mb});
        }
    }
    if (auto i = capability_combo("Audio codec:", audio_help, audio_codec_names, v.audio_codec, v.audio_reasons))
        out.emplace_back(intent::AudioCodec{*i});
}

void media_grid(const View& v) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
    if (ImGui::BeginTable("##media", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        for (const auto& [label, value] : v.media_rows) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            coloured(grey160, label, nullptr, false);
            ImGui::TableSetColumnIndex(1);
            // Truncated to the cell: a long name must not widen the panel.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float right = at.x + ImGui::GetContentRegionAvail().x;
            const ImVec2 size = ImGui::CalcTextSize(value.c_str(), nullptr, false);
            ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(right, at.y + size.y), right, right,
                                      value.data(), value.data() + value.size(), &size);
            ImGui::Dummy(ImVec2(0, size.y));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
}

std::vector<Intent> draw_top(const View& v, const Fonts& f) {
    std::vector<Intent> out;
    ImGui::Dummy(ImVec2(0, 4));
    if (f.heading) ImGui::PushFont(f.heading);
    ImGui::TextUnformatted("Media info");
    if (f.heading) ImGui::PopFont();
    ImGui::Separator();
    if (v.load_error) {
        coloured(red, "Error loading file:", nullptr, false);
        if (f.mono) ImGui::PushFont(f.mono);
        ImGui::PushTextWrapPos(0);
        text(*v.load_error);
        ImGui::PopTextWrapPos();
        if (f.mono) ImGui::PopFont();
        ImGui::Separator();
    }
    if (v.has_media) media_grid(v);
    if (!v.has_media) {
        if (!v.load_error) coloured(grey130, "Open a video file to get started.");
        return out;
    }
    ImGui::Separator();
    if (v.is_hdr) {
        coloured(amber, "HDR content detected", nullptr, false);
        if (v.hdr_label) {
            ImGui::SameLine();
            if (f.small) ImGui::PushFont(f.small);
            text(*v.hdr_label);
            if (f.small) ImGui::PopFont();
        }
        if (v.transfer) coloured(grey160, "Transfer: " + *v.transfer, f.small);
        if (v.primaries) coloured(grey160, "Primaries: " + *v.primaries, f.small);
        ImGui::Dummy(ImVec2(0, 4));
        bool tonemap = v.tonemap;
        if (ImGui::Checkbox("Tonemap HDR to SDR", &tonemap)) out.emplace_back(intent::Tonemap{tonemap});
        tip("Converts PQ (HDR10) and HLG content to standard dynamic range\nusing the Hable tonemapper (zscale + "
            "tonemap).\nRequired for correct colours on SDR displays.", 0);
        if (v.tonemap) coloured(grey150, "Hable tonemapper via zscale+tonemap", f.small);
    } else {
        coloured(grey160, "SDR content", f.small);
    }
    ImGui::Separator();
    if (f.strong) ImGui::PushFont(f.strong);
    ImGui::TextUnformatted("Encode settings");
    if (f.strong) ImGui::PopFont();
    if (auto i = capability_combo("Container:", container_help, container_names, v.container, v.container_reasons))
        out.emplace_back(intent::Container{*i});
    if (v.mode == Mode::AudioOnly) {
        coloured(grey150, v.note, f.small);
    } else if (v.mode == Mode::Gif || v.mode == Mode::WebP) {
        coloured(grey150, v.note, f.small);
        animation_rows(v, out);
    } else {
        video_rows(v, f, out);
    }
    for (const std::string& line : v.problem_lines) coloured(red, "⚠ " + line);
    if (v.create_folder) {
        if (ImGui::Button("Create folder")) out.emplace_back(intent::CreateFolder{});
        tip(v.create_folder->c_str(), 0);
    }
    return out;
}

// A framed button filled with the selection colour; the hover text also
// shows while it is disabled. True on a click while enabled.
bool main_button(const std::string& label, bool enabled, const std::string& hover) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label.c_str());
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (hovered) ImGui::SetTooltip("%s", hover.c_str());
    return clicked && enabled;
}

bool small_button(const std::string& label, bool enabled, const std::string& hover) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::SmallButton(label.c_str());
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    if (hovered) ImGui::SetTooltip("%s", hover.c_str());
    return clicked && enabled;
}

// The reopened batch's ways out; the batch name is kept out of the ids.
void reopen_buttons(const View& v, const View::Reopened& r, std::vector<Intent>& out) {
    const bool can_update = !r.update_blocker;
    if (main_button(fmt::format("Update {}###update_batch", r.batch), can_update,
                    can_update ? fmt::format("Put {} back in the queue as it is now, then go back to what you were "
                                             "working on",
                                             r.batch)
                               : *r.update_blocker))
        out.emplace_back(intent::Reopen{ReopenAction::Update});
    if (small_button("➕ Add as new###add_as_new", v.can_queue,
                     v.can_queue ? fmt::format("Queue these settings as another item, leaving {} as it was", r.batch)
                                 : v.blocker_text))
        out.emplace_back(intent::Reopen{ReopenAction::AddAsNew});
    ImGui::SameLine();
    if (small_button(r.changed ? "Discard changes###discard" : "Close###discard", true,
                     fmt::format("Leave {} as it is and go back to what you were working on", r.batch)))
        out.emplace_back(intent::Reopen{ReopenAction::Discard});
}

std::vector<Intent> draw_bottom(const View& v, const Fonts& f) {
    std::vector<Intent> out;
    if (v.has_media) {
        ImGui::Separator();
        text(v.clip_line);
        coloured(grey160, v.duration_line, f.small, false);
        coloured(grey160, v.estimate_line, f.small);
        ImGui::Dummy(ImVec2(0, 8));
        if (v.reopened) {
            reopen_buttons(v, *v.reopened, out);
        } else {
            const bool add = main_button("➕ Add to queue", v.can_queue,
                                         v.can_queue ? "Every item is checked again just before the queue runs it, so a "
                                                       "problem shows up before any encoding starts"
                                                     : v.blocker_text);
            if (add) out.emplace_back(intent::AddToQueue{});
        }
    }
    ImGui::Separator();
    if (ImGui::Button("Audio track defaults…")) out.emplace_back(intent::ShowPresets{});
    tip("Rules deciding what settings each audio stream starts with, matched on the stream title", 0);
    ImGui::Separator();
    if (ImGui::Button(("FFmpeg paths… (" + v.tool_status + ")###ffmpeg_paths").c_str())) out.emplace_back(intent::ShowPaths{});
    ImGui::Dummy(ImVec2(0, 8));
    return out;
}

void apply_all(VideoEditorApp& app, const std::vector<Intent>& intents) {
    Effect total;
    for (const Intent& i : intents) {
        const Effect e = left::apply(app, i);
        total.regenerate |= e.regenerate;
        total.dirty |= e.dirty;
    }
    if (total.dirty) app.config_dirty = true;
    if (total.regenerate) ops::regenerate_command(app);
}

}  // namespace

void left_panel(VideoEditorApp& app, toolkit::Frame& frame) {
    const Fonts fonts{frame.font(toolkit::TextStyle::Heading), frame.font(toolkit::TextStyle::Strong),
                      frame.font(toolkit::TextStyle::Small),
                      frame.font(toolkit::TextStyle::Monospace)};
    ImGui::BeginChild("##left_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float available = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetCursorScreenPos().x;
    apply_all(app, draw_top(view(app), fonts));
    if (app.session.media && app.audio.audio_streams.size() >= 2) audio_tracks(app, frame);
    apply_all(app, draw_bottom(view(app), fonts));
    const float used = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - left;
    app.layout.left_overflow = std::fmax(used - available, 0.0f);
    ImGui::EndChild();
}

}  // namespace app::panels
