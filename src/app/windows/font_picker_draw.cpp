/*
 * Draws the font button and its popup, and returns a path only in the frame a row is clicked. The
 * caller owns the search text, while two flags in ImGui's window storage carry the popup's state
 * between frames: whether it was open when the button was pressed, and whether it has just been
 * opened. Each frame the search is turned into a list of positions in the installed fonts, and
 * only the rows in sight are drawn from it.
 */
#include "app/windows/font_picker_draw.hpp"

#include <algorithm>

#include "app/ui/colours_draw.hpp"
#include "app/ui/text.hpp"
#include "app/windows/font_picker.hpp"
#include "imgui.h"
#include "imgui_internal.h"
#include "toolkit/text_field.hpp"

namespace app::windows {

namespace {

constexpr float min_width = 220;
constexpr float max_list_height = 280;
constexpr const char* popup_name = "text_font_picker";

}  // namespace

std::optional<std::filesystem::path> font_picker(const Typeface* current, std::string& search) {
    std::optional<std::filesystem::path> picked;
    const std::string name = current ? ui::one_line(current->name) : std::string();
    const std::string path = current ? current->key() : std::string();
    const ImGuiID popup_id = ImGui::GetID(popup_name);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID open_at_press_key = ImGui::GetID("open at press");
    const ImGuiID just_opened_key = ImGui::GetID("just opened");

    // The label is hidden because the name is drawn by hand below, where a long one can end in an
    // ellipsis.
    const bool clicked = ImGui::Button("##font_button", ImVec2(min_width, 0));
    // A press outside an open popup closes it before the release: remember
    // whether it was open at the press so the release does not reopen it.
    if (ImGui::IsItemActivated()) storage->SetBool(open_at_press_key, ImGui::IsPopupOpen(popup_id, 0));
    // Taken before any other item is submitted, since these calls describe the last item. The
    // popup's place and width depend on them.
    const ImVec2 button_min = ImGui::GetItemRectMin(), button_max = ImGui::GetItemRectMax();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", name.c_str(), path.c_str());
    {
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 text_min(button_min.x + pad.x, button_min.y + pad.y);
        const ImVec2 text_max(button_max.x - pad.x, button_max.y - pad.y);
        ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), text_min, text_max, text_max.x, text_max.x,
                                  name.c_str(), name.c_str() + name.size(), nullptr);
    }
    // When the press found the popup open, this click only closes it. Otherwise the popup opens
    // with an empty search, and the second flag tells the code below that this is its first frame.
    if (clicked && !storage->GetBool(open_at_press_key)) {
        ImGui::OpenPopup(popup_name);
        search.clear();
        storage->SetBool(just_opened_key, true);
    }

    const float width = std::max(min_width, button_max.x - button_min.x);
    ImGui::SetNextWindowPos(ImVec2(button_min.x, button_max.y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, FLT_MAX));
    // `EndPopup` may be called only when `BeginPopup` returned true, so a closed popup returns
    // here.
    if (!ImGui::BeginPopup(popup_name)) return picked;
    // Read once and cleared, so the keyboard focus and the first scroll position are set in one
    // frame and do not fight the user afterwards.
    const bool just_opened = storage->GetBool(just_opened_key);
    storage->SetBool(just_opened_key, false);

    ImGui::SetNextItemWidth(-FLT_MIN);
    if (just_opened) ImGui::SetKeyboardFocusHere();
    const bool searched = toolkit::text_field("##font_search", search, {.hint = "Search fonts"});

    const std::vector<SystemFont>& fonts = fonts::system_fonts();
    const std::vector<std::size_t> listed = matching_fonts(fonts, search);
    if (listed.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::caption_grey));
        ImGui::TextUnformatted("No fonts match");
        ImGui::PopStyleColor();
    } else {
        const float row_h = ImGui::GetFrameHeightWithSpacing();
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        // The full height of the rows, set as the child's content size so the scroll range is
        // right before any row is drawn. With rows of 25, 4 fonts give a list 100 high, while 20
        // fonts need 500 and scroll within 280.
        const float content_h = float(listed.size()) * row_h;
        ImGui::SetNextWindowContentSize(ImVec2(0, content_h));
        ImGui::BeginChild("##font_list", ImVec2(width - 2 * ImGui::GetStyle().WindowPadding.x,
                                                std::min(content_h, max_list_height)));
        if (just_opened && current)
            ImGui::SetScrollY(float(opening_row(fonts, listed, current->path)) * row_h);
        else if (searched)
            ImGui::SetScrollY(0);  // a new search starts at its first results
        // Submits only the rows in view, which relies on each row being exactly `row_h` high.
        // Scroll offsets and the cursor position below use the same step, so these must change
        // together.
        ImGuiListClipper clipper;
        clipper.Begin(int(listed.size()), row_h);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const SystemFont& font = fonts[listed[std::size_t(row)]];
                const bool selected = current && font.path.compare(current->path) == 0;
                ImGui::PushID(row);
                ImGui::SetCursorPosY(float(row) * row_h);
                // The spacing is left out of the height because `row_h` already includes it; with
                // it the hit areas of neighbouring rows would overlap.
                if (ImGui::Selectable("##font_row", selected, 0, ImVec2(0, row_h - spacing))) {
                    // The loop is not left early: the remaining rows and the End calls still run
                    // before the path is returned.
                    picked = font.path;
                    ImGui::CloseCurrentPopup();
                }
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", font_tip(font).c_str());
                ImGui::SameLine(ImGui::GetStyle().FramePadding.x);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(ui::one_line(font.name).c_str());
                ImGui::PopID();
            }
        }
        ImGui::EndChild();
    }
    ImGui::EndPopup();
    return picked;
}

}  // namespace app::windows
