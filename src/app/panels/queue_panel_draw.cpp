/*
 * Draws the queue section and ties its steps together for a frame. queue_section settles the
 * clipboard, takes the view, draws it, and only then applies the sorted clicks, as the view's log
 * is a span that holds only while the state is unchanged. draw builds the header, the scrolling
 * list and the log, and returns intents without changing the queue. The list's height, the number
 * of rows seen and the frames left to follow a new row are kept in ImGui's window storage, and a
 * repaint is requested while those figures haven't settled.
 */
#include <algorithm>
#include <cmath>

#include "imgui.h"
#include "imgui_internal.h"

#include "app/ops/edit.hpp"
#include "app/panels/queue_panel.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/align_draw.hpp"
#include "app/ui/colours_draw.hpp"
#include "app/ui/text.hpp"
#include "toolkit/spinner.hpp"
#include "toolkit/text_styles.hpp"

namespace app::panels {

namespace queue_panel {

namespace {

constexpr int newest_follow_frames = 10;

struct StatusLook {
    const char* glyph;
    ui::Rgba colour;
    const char* word;
};

StatusLook look(QueueStatus status) {
    switch (status) {
    case QueueStatus::Waiting: return {"\u25CB", ui::detail_grey, "Waiting to run"};
    case QueueStatus::Running: return {nullptr, ui::white, "Running"};
    case QueueStatus::Done: return {"\u2714", ui::green, "Done"};
    case QueueStatus::Failed: return {"\u2716", ui::red, "Failed"};
    case QueueStatus::Stopped: return {"\u23F9", ui::amber, "Stopped"};
    }
    return {"?", ui::white, ""};
}

void coloured(ui::Rgba colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(colour));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

void tip(const char* text, bool disabled = false) {
    if (ImGui::IsItemHovered(disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) ImGui::SetTooltip("%s", text);
}

// One formula does for both sizes, because a small button gives up only its vertical padding. Text
// behind ## isn't drawn and isn't measured.
float button_width(const char* label, bool small) {
    const ImGuiStyle& style = ImGui::GetStyle();
    (void)small;
    return ImGui::CalcTextSize(label, nullptr, true).x + style.FramePadding.x * 2;
}

// A button that hovers also while disabled.
bool button(const char* label, bool enabled, bool small, const char* hover, const char* hover_disabled = nullptr) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = small ? ImGui::SmallButton(label) : ImGui::Button(label);
    ImGui::EndDisabled();
    // A disabled button shows its own reason when one is given, or else the ordinary hover. The
    // flag is needed because ImGui reports no hover on disabled items by default.
    if (enabled) tip(hover);
    else tip(hover_disabled ? hover_disabled : hover, true);
    return clicked && enabled;
}

void header(const View& view, const DrawContext& context, std::vector<Intent>& intents) {
    if (context.heading) ImGui::PushFont(context.heading);
    ImGui::TextUnformatted("Queue");
    if (context.heading) ImGui::PopFont();
    if (view.running) {
        ImGui::SameLine();
        toolkit::spinner("run_spinner", ImGui::GetTextLineHeight());
        ImGui::SameLine();
        coloured(ui::blue, view.run_state);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (!view.running) {
        const char* run_label = "\u23F5 Run all";
        const float run_w = button_width(run_label, false);
        const float clear_w = button_width("Clear all", false);
        // The pair is placed from the right edge: with right at 600, widths of 80 and 70 and
        // spacing of 8, Clear all starts at 442.
        ui::same_line_at(right - run_w - clear_w - style.ItemSpacing.x);
        if (button("Clear all", view.can_clear, false, "Remove every item from the queue")) intents.push_back(ClearAll{});
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_Header]);
        const bool run = button(run_label, view.can_run_all, false,
                                "Check every item, then run them in order.\nIf any check fails, nothing is encoded.",
                                "Nothing left to run");
        ImGui::PopStyleColor();
        if (run) intents.push_back(RunAll{});
    } else {
        const char* stop_label = "\u23F9 Stop";
        ui::same_line_at(right - button_width(stop_label, false));
        if (button(stop_label, view.can_stop, false, "Kill the running ffmpeg and abandon the rest of the queue"))
            intents.push_back(Stop{});
    }
}

// A first guess at what item_row takes, used until a drawn list has been measured. Its cases have
// to follow those of item_row: a running item has a detail line even without a message, a done one
// has none, and the others have one only with a message.
float row_height(const View& view, const Row& row) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float h = ImGui::GetFrameHeight() + style.ItemSpacing.y;
    const bool detail = row.status == QueueStatus::Running || (row.status != QueueStatus::Done && !row.message.empty());
    if (detail) h += ImGui::GetTextLineHeight() + style.ItemSpacing.y;
    if (row.reopened_after) h += ImGui::GetFrameHeight() + style.ItemSpacing.y;
    (void)view;
    return h;
}

void item_row(const View& view, const Row& row, const DrawContext& context, std::vector<Intent>& intents) {
    // Rows reuse labels such as ##name and ##remove, so the position keeps their ids apart.
    ImGui::PushID(static_cast<int>(row.position));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float left = ImGui::GetCursorPosX();
    const StatusLook status = look(row.status);

    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::position_grey));
    ImGui::Text("%zu.", row.position + 1);
    ImGui::PopStyleColor();
    // Fixed columns: the number takes 22 and the status mark 16, so the name starts 38 to the
    // right of the row's left edge whatever the digits.
    ImGui::SameLine(left + 22);
    if (status.glyph) {
        coloured(status.colour, status.glyph);
    } else {
        const float size = 12;
        const float y = ImGui::GetCursorPosY();
        // Centres the spinner on the frame height, 4 lower when that is 20; the cursor is put back
        // afterwards so the next item isn't shifted.
        ImGui::SetCursorPosY(y + (ImGui::GetFrameHeight() - size) / 2);
        toolkit::spinner("spinner", size);
        ImGui::SetCursorPosY(y);
    }
    tip(status.word);

    // The actions, left to right: copy, run one, remove at the right end.
    struct Action {
        const char* label;
        int kind;  // 0 remove, 1 run one, 2 copy
    };
    std::vector<Action> actions;
    if (row.copy != CopyControl::None)
        actions.push_back({row.copy == CopyControl::Copied ? "\u2714##copy" : "\U0001F5D0##copy", 2});
    // Running and removing are held back during a run; copying isn't, so a finished file can be
    // copied while the rest goes on.
    if (!view.running && row.status != QueueStatus::Done) actions.push_back({"\u23F5##run", 1});
    if (!view.running) actions.push_back({"\U0001F5D1##remove", 0});
    float actions_w = 0;
    // One spacing is counted for each button, which leaves a gap after the name: two buttons 24
    // wide with spacing 8 count as 64, though they take 56.
    for (const Action& a : actions) actions_w += ImGui::CalcTextSize(a.label, nullptr, true).x + style.FramePadding.x * 2 + style.ItemSpacing.x;

    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine(left + 22 + 16);
    const float name_x = ImGui::GetCursorPosX();
    // The least width of 20 keeps the name clickable in a narrow panel. There the buttons may lie
    // over it, and the overlap flag lets them take the mouse.
    const float name_w = std::max(right - name_x - actions_w, 20.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::Selectable("##name", row.selected, ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(name_w, ImGui::GetFrameHeight())))
        intents.push_back(Reopen{row.batch});
    tip(row.selected ? "Open in the editor"
                     : "Open in the editor to change it \u2014 the clip, its settings and its command all come back");
    const ImVec2 text_min(at.x + style.FramePadding.x / 2, at.y);
    const ImVec2 text_max(at.x + name_w, at.y + ImGui::GetFrameHeight());
    // The Ex form draws the whole name: the plain one stops at "##".
    ImGui::RenderTextClippedEx(ImGui::GetWindowDrawList(), text_min, text_max, row.name.data(),
                               row.name.data() + row.name.size(), nullptr, ImVec2(0, 0.5f));

    if (!actions.empty()) {
        // Adds back the one spacing too many, so the last button ends at the right edge, and goes
        // no further left than the name.
        ImGui::SameLine(std::max(right - actions_w + style.ItemSpacing.x, name_x));
        for (auto a = actions.begin(); a != actions.end(); ++a) {
            if (a != actions.begin()) ImGui::SameLine();
            switch (a->kind) {
            case 0:
                if (ImGui::SmallButton(a->label)) intents.push_back(Remove{row.position});
                tip("Remove from the queue");
                break;
            case 1:
                if (ImGui::SmallButton(a->label)) intents.push_back(RunOne{row.position});
                tip("Run just this item");
                break;
            default:
                if (row.copy == CopyControl::Copying) {
                    button(a->label, false, true, "Copying\u2026");
                } else if (row.copy == CopyControl::Copied) {
                    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::green));
                    ImGui::SmallButton(a->label);
                    ImGui::PopStyleColor();
                    tip("Copied \u2014 paste it into a chat, an email or a folder");
                } else {
                    if (ImGui::SmallButton(a->label)) intents.push_back(CopyFile{row.copy_path});
                    tip("Copy the file to the clipboard, to paste into a chat, an email or a folder");
                }
            }
        }
    }

    // The detail line under the name.
    switch (row.status) {
    case QueueStatus::Waiting:
        if (!row.message.empty()) {
            ImGui::SetCursorPosX(name_x);
            coloured(ui::caption_grey, row.message);
        }
        break;
    case QueueStatus::Running:
    {
        // The message is the bar's own text: in the small face, centred on
        // the 10-point bar within the line's height.
        ImGui::SetCursorPosX(name_x);
        const float line = ImGui::GetTextLineHeight();
        const float y = ImGui::GetCursorPosY();
        const float line_top = ImGui::GetCursorScreenPos().y;
        ImGui::SetCursorPosY(y + (line - 10) / 2);
        ImGui::ProgressBar(row.progress, ImVec2(std::max(std::min(360.0f, right - name_x), 0.0f), 10), "");
        const ImVec2 bar_min = ImGui::GetItemRectMin(), bar_max = ImGui::GetItemRectMax();
        if (context.small) ImGui::PushFont(context.small);
        const ImVec2 size = ImGui::CalcTextSize(row.message.c_str());
        const float text_right = bar_max.x - style.FramePadding.x;
        // Centred when it fits, otherwise started at the left padding and cut at the right: on a
        // bar from 100 to 460 a text 80 wide starts at 240, while one 400 wide would start at 80
        // and is held at 100 plus the padding.
        const ImVec2 text_at(std::fmax(bar_min.x + style.FramePadding.x, (bar_min.x + bar_max.x - size.x) / 2),
                             (bar_min.y + bar_max.y - size.y) / 2);
        ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), text_at, ImVec2(text_right, line_top + line), text_right,
                                  text_right, row.message.data(), row.message.data() + row.message.size(), &size);
        if (context.small) ImGui::PopFont();
        // Moves on by a whole text line rather than the bar's 10, in step with row_height.
        ImGui::SetCursorPosY(y + line + style.ItemSpacing.y);
        break;
    }
    case QueueStatus::Failed:
    case QueueStatus::Stopped:
        if (!row.message.empty()) {
            ImGui::SetCursorPosX(name_x);
            coloured(status.colour, row.message);
        }
        break;
    case QueueStatus::Done: break;
    }

    if (row.reopened_after) {
        ImGui::SetCursorPosX(name_x);
        ImGui::AlignTextToFramePadding();
        coloured(ui::blue, view.changed ? "Changed in the editor" : "Open in the editor");
        ImGui::SameLine();
        if (button("Update", !view.blocker, true, "Put it back as it is now, then go back to what you were working on",
                   view.blocker ? view.blocker->c_str() : nullptr))
            intents.push_back(RowAction{ReopenAction::Update});
        ImGui::SameLine();
        if (button(view.changed ? "Discard changes" : "Close", true, true,
                   "Leave it as it is and go back to what you were working on"))
            intents.push_back(RowAction{ReopenAction::Discard});
    }
    ImGui::PopID();
}

void run_log(const View& view) {
    ImGui::Dummy(ImVec2(0, 6));
    if (!ImGui::CollapsingHeader("FFmpeg output###run_log")) return;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    // Three lines of 17 with padding of 8 above and below make 67; at eight such lines the sum is
    // 152, so the 150 limit holds and the child scrolls.
    const float height = std::min(static_cast<float>(view.log.size()) * line + ImGui::GetStyle().WindowPadding.y * 2, 150.0f);
    ImGui::BeginChild("run_log_lines", ImVec2(0, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    // Read before the lines are added: someone at the bottom is kept there as output arrives,
    // while someone who has scrolled up is left in place.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1;
    ImGuiListClipper clipper;
    // The clipper has just the lines around the view drawn and assumes they are equally high, so a
    // long log stays cheap.
    clipper.Begin(static_cast<int>(view.log.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string& text = view.log[static_cast<std::size_t>(i)];
            coloured(!text.empty() && text[0] == '$' ? ui::position_grey : ui::log_grey, ui::one_line(text));
        }
    if (at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    if (ImGui::SmallButton("\U0001F5D0 Copy output")) {
        std::string all;
        // The whole log is joined, not just the lines in view, and without the one_line step.
        for (const std::string& text : view.log) {
            if (!all.empty()) all += '\n';
            all += text;
        }
        ImGui::SetClipboardText(all.c_str());
    }
}

}  // namespace

std::vector<Intent> draw(const View& view, const DrawContext& context) {
    std::vector<Intent> intents;
    ImGui::PushID("queue");
    header(view, context, intents);
    if (view.notice) coloured(ui::amber, *view.notice);
    if (view.rows.empty()) {
        coloured(ui::hint_grey, "The queue is empty. Set IN and OUT, then click Add to queue.");
    } else {
        float height = ImGui::GetStyle().WindowPadding.y * 2;
        for (const Row& row : view.rows) height += row_height(view, row);
        // The list's own height from the last frame it was drawn; the
        // estimate only until then.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        // The key and the storage are taken in the enclosing window, before BeginChild makes the
        // list the current one.
        const ImGuiID key = ImGui::GetID("queue_items_height");
        const float last = storage->GetFloat(key, height);
        // A grown list follows its newest row for a few frames, while the
        // list and the panels around it settle their heights.
        const ImGuiID seen_key = ImGui::GetID("queue_rows_seen"), follow_key = ImGui::GetID("queue_follow");
        const int rows = static_cast<int>(view.rows.size());
        // With 3 rows seen and 4 now, the countdown starts at 10. Fewer rows start nothing, but
        // the lower count is stored, so the next addition is noticed.
        if (rows > storage->GetInt(seen_key, 0)) storage->SetInt(follow_key, newest_follow_frames);
        storage->SetInt(seen_key, rows);
        const int follow = storage->GetInt(follow_key, 0);
        ImGui::BeginChild("queue_items", ImVec2(0, std::min(last, 220.0f)));
        for (const Row& row : view.rows) item_row(view, row, context, intents);
        // The cursor stands one spacing below the last row, and its position counts from the top
        // of the content, so scrolling doesn't change the result.
        const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
        // A frame more only while something is still out of view.
        bool behind = false;
        if (follow > 0 && ImGui::GetScrollY() < ImGui::GetScrollMaxY() - 0.5f) {
            ImGui::SetScrollHereY(1.0f);
            behind = true;
        }
        ImGui::EndChild();
        if (follow > 0) {
            // The enclosing panel scrolls too, to bring the list into view.
            ImGuiWindow* panel = ImGui::GetCurrentWindow();
            // EndChild makes the list the last item, so its rectangle has to be read before
            // another item is drawn.
            const ImRect list(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            if (list.Min.y < panel->InnerRect.Min.y - 0.5f || list.Max.y > panel->InnerRect.Max.y + 0.5f) {
                ImGui::ScrollToBringRectIntoView(panel, list);
                behind = true;
            }
            // Counted down whether or not anything moved, so the user gets the scrolling back
            // after ten drawn frames unless another row arrives.
            storage->SetInt(follow_key, follow - 1);
            // The frame that saw the new row asks for one more: the list's
            // scroll range follows its content a frame late.
            if ((behind || follow == newest_follow_frames) && context.repaint) context.repaint->request_repaint();
        }
        // The half-point margin stops rounding differences from asking for repaints without end. A
        // new height is stored now and used by the next frame.
        if (std::fabs(used - last) > 0.5f) {
            storage->SetFloat(key, used);
            if (context.repaint) context.repaint->request_repaint();
        }
    }
    if (!view.log.empty()) run_log(view);
    ImGui::PopID();
    return intents;
}

}  // namespace queue_panel

void queue_section(VideoEditorApp& app, toolkit::Frame& frame) {
    const auto now = queue_panel::Clock::now();
    // Has to come before the view, so the frame that first sees a finished copy already shows the
    // mark.
    queue_panel::settle_clipboard(app, now);
    const queue_panel::View view = queue_panel::view(app, now);
    std::vector<queue_panel::Intent> intents =
        queue_panel::draw(view, {frame.font(toolkit::TextStyle::Heading), frame.context().get(),
                                     frame.font(toolkit::TextStyle::Small)});
    // Without input there may be no frame to take the mark down. The extra millisecond puts that
    // frame past the end time, as the mark lasts only while now is before it.
    if (view.mark_ends && frame.context())
        frame.context()->request_repaint_after(*view.mark_ends - now + std::chrono::milliseconds(1));
    ops::apply_intents(app, queue_panel::in_order(std::move(intents)), queue_panel::apply);
    queue_panel::leave_emptied_batch(app);
}

}  // namespace app::panels
