// The drop step of the loop: the overlay while a file hovers over the
// window, and opening the first dropped regular file.
#include "app/ops/open_media.hpp"
#include "app/shell/file_drop.hpp"
#include "app/shell/update.hpp"
#include "imgui.h"

namespace app::shell {

// Overlay and opening are independent: look_at_drop may give a name to show, a path to open, both
// or neither.
void handle_file_drop(VideoEditorApp& app, toolkit::Frame& frame) {
    const toolkit::Input& input = frame.input();
    const DropLook look = look_at_drop(input.hovered_file, input.dropped_files);
    if (look.hovered_name) {
        // The foreground list is painted over all windows, so the overlay covers them whenever
        // they were drawn.
        ImDrawList* draw = ImGui::GetForegroundDrawList();
        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        draw->AddRectFilled(ImVec2(0, 0), screen, IM_COL32(0, 0, 0, 190));
        draw->AddRect(ImVec2(12, 12), ImVec2(screen.x - 12, screen.y - 12), IM_COL32(55, 120, 210, 255), 8.0f, 0, 2.0f);
        const std::string caption = drop_caption(*look.hovered_name);
        ImFont* font = frame.font(toolkit::TextStyle::Drop);
        // Both text calls below go through this pointer, so a missing style falls back to the
        // current font.
        if (!font) font = ImGui::GetFont();
        const float size = 24.0f;
        // Measured with the font and size used for drawing, or the centring would be off; a
        // caption 200 wide on a screen of 1000 starts at 400.
        const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, caption.data(), caption.data() + caption.size());
        draw->AddText(font, size, ImVec2((screen.x - extent.x) / 2, (screen.y - extent.y) / 2), IM_COL32_WHITE,
                      caption.data(), caption.data() + caption.size());
    }
    if (look.dropped) ops::load_media(app, *look.dropped);
}

}  // namespace app::shell
