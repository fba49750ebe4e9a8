/*
 * Draws the window that lists the output frame sizes and turns what the user does there into a
 * list of intents. frame_sizes_window takes a snapshot with view, draw lays out the window and
 * calls size_group for the rows, and the intents go through in_order to apply once the window is
 * finished. Drawing has no access to the app, so a change made in one row cannot alter the rows
 * drawn after it in the same frame. Hover texts share one pointer, which draw clears at its start
 * and shows at its end.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "app/windows/frame_sizes.hpp"
#include "imgui.h"
#include "imgui_internal.h"
#include "toolkit/text_field.hpp"

namespace app::windows {

namespace {

using namespace frame_sizes;

ImU32 rgb(const Rgb& c) { return ui::u32(ui::Rgba{c[0], c[1], c[2]}); }

// The text is passed with its end pointer and no format string, so percent signs in it are printed
// as they are.
void coloured(ImU32 colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopStyleColor();
}

// Lines of at most `width`, broken only at spaces, so punctuation stays with
// its word (a word longer than the width keeps a line of its own).
std::vector<std::string> wrap_at_spaces(const std::string& text, float width) {
    // Words join the line while they fit. With room for about eight letters, "one two three" gives
    // "one two" and then "three".
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // The test for an empty line comes first so that a word wider than the width is still
        // placed, with no empty line pushed before it.
        if (!line.empty() && ImGui::CalcTextSize(longer.c_str()).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        // Steps over the space. After the last word this is one past the size, which ends the
        // loop.
        at = end + 1;
    }
    // An empty text still gives one empty line, so callers get at least one.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// The hover text of this frame. It is shown after the window: one set
// inside a disabled block would be drawn faded.
const char* hover_text = nullptr;

void hover(const char* text) {
    // This asks about the item drawn last, so the call has to follow its control.
    // AllowWhenDisabled lets a greyed control still explain itself. Only the pointer is kept, so
    // the text must live until the end of the frame, as string literals do.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) hover_text = text;
}

// A row label in a cell of its own, so the controls line up.
void cell_label(const char* label) {
    // The controls' offset is counted from where the label starts, not from where it ends, so
    // labels of different widths leave them in the same column.
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::AlignTextToFramePadding();
    coloured(ui::u32(ui::detail_grey), label);
    ImGui::SameLine(at.x + 52);
}

// Draws one number field and returns true only when the number really changed. The widget works on
// a copy, so `value` is left alone until the new number has been clamped to lo..hi and found to
// differ.
bool drag_u32(const char* id, std::uint32_t& value, float speed, std::uint32_t lo, std::uint32_t hi, float width) {
    ImGui::SetNextItemWidth(width);
    std::uint32_t v = value;
    if (!ImGui::DragScalar(id, ImGuiDataType_U32, &v, speed, &lo, &hi, "%u", ImGuiSliderFlags_AlwaysClamp)) return false;
    v = std::clamp(v, lo, hi);
    if (v == value) return false;
    value = v;
    return true;
}

// Draws one row's box and appends what was done in it to `intents`. The row is const: the controls
// edit local copies, and an intent carries the new value together with the row's index `i`.
void size_group(const SizeRow& row, std::size_t i, float width, ImFont* mono, const std::optional<Note>& note,
                std::vector<Intent>& intents) {
    const framing::FrameVariant& v = row.variant;
    // The colours repeat after five rows: at i = 5, 5 % 5 = 0 gives the first row's colour again.
    const Rgb colour = size_colours[i % 5];
    // Labels such as "##tick" are the same in every row, so the pushed index is what keeps the
    // controls' ids apart.
    ImGui::PushID(int(i));
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    // The border surrounds content whose height is known only once it is drawn. The content
    // therefore goes in channel 1 and the border later in channel 0, which the merge puts
    // underneath.
    draw_list->ChannelsSplit(2);
    draw_list->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x + 8, start.y + 8));
    ImGui::BeginGroup();
    const float inner_right = start.x + width - 8;

    // Row 1: tick, name, tag, marker and remove.
    bool enabled = v.enabled;
    if (row.tick_locked) ImGui::BeginDisabled();
    if (ImGui::Checkbox("##tick", &enabled)) intents.push_back(SetEnabled{i, enabled});
    if (row.tick_locked) ImGui::EndDisabled();
    hover(row.tick_locked ? "Always exported while no other size is ticked \u2014 tick another to untick this one"
                          : "Export this frame size");
    ImGui::SameLine();
    std::string name = v.name;
    ImGui::SetNextItemWidth(150);
    if (toolkit::text_field("##name", name, {.hint = "Name"})) intents.push_back(SetName{i, std::move(name)});
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Tag:");
    hover("Added to the output filename (clip_9x16.mp4).\nLeave blank to use the filename unchanged.");
    ImGui::SameLine();
    std::string tag = v.suffix;
    ImGui::SetNextItemWidth(70);
    if (toolkit::text_field("##tag", tag, {.hint = "none"})) intents.push_back(SetTag{i, std::move(tag)});
    {
        const char* bin = "\U0001F5D1";
        const ImGuiStyle& style = ImGui::GetStyle();
        // The button is placed from the right edge leftwards, so its width, text plus padding on
        // both sides, has to be known before it is drawn.
        const float bin_w = ImGui::CalcTextSize(bin).x + 2 * style.FramePadding.x;
        const float marker_w = ImGui::CalcTextSize("\u25A0").x;
        float x = inner_right - bin_w;
        // The coloured marker appears only while the size is ticked. The button keeps its place
        // either way, because x is counted from the right edge.
        if (v.enabled) {
            ImGui::SameLine(x - marker_w - style.ItemSpacing.x - ImGui::GetWindowPos().x + ImGui::GetScrollX());
            ImGui::AlignTextToFramePadding();
            coloured(rgb(colour), "\u25A0");
        }
        ImGui::SameLine(x - ImGui::GetWindowPos().x + ImGui::GetScrollX());
        if (ImGui::Button(bin)) intents.push_back(Remove{i});
        hover("Remove this size");
    }

    // Row 2: aspect, height, black bars. "Height:" stands in one column
    // whether the aspect is two fields or the word "source".
    cell_label("Aspect:");
    const float controls_x = ImGui::GetCursorPosX();
    if (v.aspect) {
        framing::AspectRatio aspect = *v.aspect;
        bool moved = drag_u32("##aspect_w", aspect.w, 0.05f, 1, 16384, 48);
        ImGui::SameLine(0, 4);
        ImGui::TextUnformatted(":");
        ImGui::SameLine(0, 4);
        // With |= the second field is drawn even when the first one moved; a || would skip it for
        // that frame.
        moved |= drag_u32("##aspect_h", aspect.h, 0.05f, 1, 16384, 48);
        if (moved) intents.push_back(SetAspect{i, aspect});
        // The key is hashed without the row's id, so the rows share one stored width, and a row
        // reading "source" can use what a row with fields measured.
        ImGui::GetStateStorage()->SetFloat(ImHashStr("frame sizes: aspect width"),
                                           ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX() - controls_x);
    } else {
        coloured(ui::u32(ui::caption_grey), "source");
        hover("Keeps the file's own shape \u2014 the original framing. With the black bars cropped, the shape of the "
              "picture inside them.");
    }
    // The two fields' width as drawn in a row that has them (an estimate
    // until one is drawn).
    const float aspect_w = ImGui::GetStateStorage()->GetFloat(ImHashStr("frame sizes: aspect width"),
                                                              2 * 48 + 2 * 4 + ImGui::CalcTextSize(":").x);
    ImGui::SameLine(0, 10);
    // After the two fields the cursor already stands here; after the shorter word "source" it is
    // moved right to match. Taking the larger value means it never goes back over something
    // already drawn.
    ImGui::SetCursorPosX(std::fmax(ImGui::GetCursorPosX(), controls_x + aspect_w + 10));
    ImGui::AlignTextToFramePadding();
    coloured(ui::u32(ui::detail_grey), "Height:");
    hover("Output height. \"Crop size\" keeps whatever the crop holds \u2014 the only setting that can leave the "
          "video untouched.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    const std::string face = framing::height_label(v.height);
    if (ImGui::BeginCombo("##height", face.c_str())) {
        for (const auto& choice : row.height_choices) {
            const std::string label = framing::height_label(choice);
            // Choosing the current height again is no change.
            if (ImGui::Selectable(label.c_str(), choice == v.height) && choice != v.height)
                intents.push_back(SetHeight{i, choice});
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine(0, 10);
    bool trim = v.trim_bars;
    if (ImGui::Checkbox("Crop black bars", &trim)) intents.push_back(SetTrimBars{i, trim});
    hover("Leave out the black bars around the picture \u2014 a letterbox, a pillarbox, or both.\nThey are found on "
          "frames sampled across the whole file, and kept wherever any of them shows picture.\nThe aspect, zoom and "
          "wireframe then work within the picture rather than the whole frame.");

    // Row 3: the exact size.
    cell_label("Size:");
    hover("The output frame in pixels. A size typed here sets the aspect (in lowest terms) and the height to match, "
          "rounded down to even sides as encoders need.\nTo change the size and keep the shape, pick a Height.");
    if (row.shown_size) {
        framing::PixelSize size = *row.shown_size;
        bool moved = drag_u32("##size_w", size.w, 1, 2, 16384, 64);
        ImGui::SameLine(0, 4);
        ImGui::TextUnformatted("\u00D7");
        ImGui::SameLine(0, 4);
        moved |= drag_u32("##size_h", size.h, 1, 2, 16384, 64);
        ImGui::SameLine(0, 4);
        coloured(ui::u32(ui::caption_grey), "px");
        // Both sides are sent together, so dragging one keeps the other: from 1920 by 1080, a
        // width dragged to 1600 sends 1600 and 1080.
        if (moved && !(size == *row.shown_size)) intents.push_back(SetSize{i, size.w, size.h});
    } else {
        coloured(ui::u32(ui::faint_grey), "follows the source \u2014 open a file to set it");
    }

    // Row 4: zoom and centre.
    cell_label("Zoom:");
    hover("How much of what this aspect could take is kept.\n100% is the largest box that fits; less punches in.");
    // The zoom is stored as a fraction and shown in percent: 0.5 appears as 50, and a slide to 75
    // is sent as 0.75. A stored zoom outside 0.2 to 1 is shown at the nearer end, but nothing is
    // sent until the slider changes.
    float percent = std::clamp(v.crop.zoom, 0.2f, 1.0f) * 100;
    ImGui::SetNextItemWidth(180);
    // NaN compares false with both limits, so std::clamp alone would let it through; the finite
    // test drops it first.
    if (ImGui::SliderFloat("##zoom", &percent, 20, 100, "%.0f%%", ImGuiSliderFlags_AlwaysClamp) &&
        std::isfinite(percent))
        intents.push_back(SetZoom{i, std::clamp(percent, 20.0f, 100.0f) / 100});
    ImGui::SameLine();
    if (ImGui::Button("Centre")) intents.push_back(Centre{i});
    hover("Reset this framing to the middle at 100%");

    if (row.summary) {
        // `mono` may be null, and then the current font stays. Push and pop test the same pointer,
        // which keeps them paired.
        if (mono) ImGui::PushFont(mono);
        coloured(row.upscaled ? ui::u32(ui::amber) : ui::u32(ui::detail_grey), *row.summary);
        if (mono) ImGui::PopFont();
        hover("What ffmpeg does to the video for this output.");
    }
    // Every row is handed the same note, and only those that crop the bars show it.
    if (note && v.trim_bars) coloured(rgb(note->colour), note->text);
    ImGui::EndGroup();
    // The group's rectangle covers the controls above, so its bottom gives the border's height. On
    // the right the border takes the full width, or goes further if the content is wider.
    const ImVec2 end = ImGui::GetItemRectMax();
    ImGui::Dummy(ImVec2(0, 0));
    draw_list->ChannelsSetCurrent(0);
    const ImVec2 frame_max(std::max(start.x + width, end.x + 8), end.y + 8);
    draw_list->AddRect(start, frame_max, ImGui::GetColorU32(ImGuiCol_Border), 4);
    draw_list->ChannelsMerge();
    // Moves below the border to where the next row starts. The empty Dummy that follows submits an
    // item there, which Dear ImGui needs before a moved cursor counts towards the content size.
    ImGui::SetCursorScreenPos(ImVec2(start.x, frame_max.y + ImGui::GetStyle().ItemSpacing.y));
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::PopID();
}

// Draws the whole window from the snapshot and returns the frame's intents. `height_moved` is only
// ever set to true here, so the caller has to start it as false.
std::vector<Intent> draw(const View& v, ImFont* mono, bool& height_moved) {
    std::vector<Intent> intents;
    hover_text = nullptr;
    bool open = true;
    // As tall as its content; the list scrolls past 430 points.
    if (!ImGui::Begin("Output frame sizes", &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::End();
        if (!open) intents.push_back(Close{});
        return intents;
    }
    coloured(ui::u32(ui::body_grey), "Every ticked size is exported as its own file, with its tag added to the filename.");
    coloured(ui::u32(ui::faint_grey), "Drag a wireframe on the preview to choose what its crop keeps; scroll over it to punch in.");
    if (v.source) {
        coloured(ui::u32(ui::caption_grey), "Source frame: " + std::to_string(v.source->w) + " \u00D7 " + std::to_string(v.source->h));
    } else {
        coloured(ui::u32(ui::position_grey), "Open a file to see what each size crops.");
    }
    // The way out of mp3 is drawn outside the disabled blocks below, so it can be clicked while
    // the list cannot.
    if (v.mp3) {
        ImGui::AlignTextToFramePadding();
        coloured(ui::u32(ui::amber), "\u26A0 Container is mp3 \u2014 audio only. Frame sizes don't apply.");
        ImGui::SameLine();
        if (ImGui::Button("Switch to mp4")) intents.push_back(SwitchToMp4{});
        hover("Change the container to mp4 so frame sizes apply again");
    }
    for (const std::string& problem : v.problems)
        for (const std::string& line : wrap_at_spaces("\u26A0 " + problem, 560 - 2 * ImGui::GetStyle().WindowPadding.x))
            coloured(ui::u32(ui::red), line);

    ImGui::Dummy(ImVec2(0, 6));
    // A scroll area as tall as its content, up to 430 points: the height is
    // last frame's content height.
    const float list_width = 560 - 2 * ImGui::GetStyle().WindowPadding.x;
    // Storage and key are taken before BeginChild, because inside it both would belong to the
    // child window.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID height_key = ImGui::GetID("list height");
    // The first frame guesses 200. If the rows then measure 390, the next frame's area is 390
    // tall; if they measure 700, it stops at 430 and scrolls.
    const float last_h = storage->GetFloat(height_key, 200);
    ImGui::BeginChild("##sizes", ImVec2(list_width, std::min(last_h, 430.0f)));
    if (v.mp3) ImGui::BeginDisabled();
    const float width = ImGui::GetContentRegionAvail().x - 1;  // the frame stays inside the clip
    const float top = ImGui::GetCursorPosY();
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        size_group(v.rows[i], i, width, mono, v.bars_note, intents);
    }
    // The cursor runs on past the visible part, so this is the full height of the rows even when
    // the area scrolls.
    const float content_h = ImGui::GetCursorPosY() - top;
    if (v.mp3) ImGui::EndDisabled();
    ImGui::EndChild();
    // The half-point tolerance keeps tiny rounding differences from asking for another frame again
    // and again.
    if (std::abs(content_h - last_h) > 0.5f) {
        storage->SetFloat(height_key, content_h);
        height_moved = true;
    }

    ImGui::Dummy(ImVec2(0, 6));
    if (v.mp3) ImGui::BeginDisabled();
    if (ImGui::Button("\u2795 Add size")) intents.push_back(Add{});
    hover("Adds a 16:9 size you can rename and re-shape");
    {
        const char* label = "\u27F2 Restore defaults";
        const float w = ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
        // Lines the button's right edge up with that of the list, which starts at the window
        // padding.
        ImGui::SameLine(ImGui::GetStyle().WindowPadding.x + list_width - w);
        if (ImGui::Button(label)) intents.push_back(Restore{});
        hover("Replace the list with the built-in set");
    }
    if (v.mp3) ImGui::EndDisabled();
    if (v.none_ticked) {
        ImGui::Dummy(ImVec2(0, 2));
        coloured(ui::u32(ui::caption_grey), "Nothing ticked \u2014 the clip is exported once, at its source frame size.");
    }
    ImGui::End();
    // The hint goes through "%s" because some hints hold percent signs of their own, such as the
    // one for zoom.
    if (hover_text) ImGui::SetTooltip("%s", hover_text);
    if (!open) intents.push_back(Close{});
    // The rows' fields are keyed by position: a field being typed into must
    // not carry its text over to the size that takes its place.
    for (const Intent& intent : intents)
        if (std::holds_alternative<Add>(intent) || std::holds_alternative<Remove>(intent) ||
            std::holds_alternative<Restore>(intent))
            ImGui::ClearActiveID();
    return intents;
}

}  // namespace

// The intents are applied only after drawing, so their effect shows from the next view onwards.
// `app.ctx` may be null, and then no repaint is requested.
void frame_sizes_window(VideoEditorApp& app, toolkit::Frame& frame) {
    bool height_moved = false;
    auto intents = draw(view(app), frame.font(toolkit::TextStyle::Monospace), height_moved);
    ops::apply_intents(app, frame_sizes::in_order(std::move(intents)), frame_sizes::apply);
    // The list's height settles a frame late.
    if (height_moved && app.ctx) app.ctx->request_repaint();
}

}  // namespace app::windows
