/*
 * Paints the finished strings of a View below a separator, and draws nothing when the view is not
 * shown.
 */
#include "app/panels/settings_rows_draw.hpp"
#include "app/panels/size_estimate.hpp"
#include "app/ui/colours.hpp"
#include "imgui.h"

namespace app::panels::size_estimate {

void draw(const View& v, toolkit::Frame& frame) {
    using namespace settings_rows;
    if (!v.shown) return;
    const Fonts f = fonts_of(frame);
    ImGui::Separator();
    settings_rows::text(v.clip_line);
    coloured(ui::detail_grey, v.duration_line, f.small, false);
    // The animation estimate is a whole sentence, so this line wraps.
    coloured(ui::detail_grey, v.estimate_line, f.small);
    ImGui::Dummy(ImVec2(0, 8));
}

}  // namespace app::panels::size_estimate
