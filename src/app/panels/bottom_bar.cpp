#include "app/panels/bottom_bar.hpp"

namespace app::panels::bottom_bar_panel {

Change apply(VideoEditorApp& app, const Intent&) {
    app.windows.show_about = true;
    return changed::nothing;
}

}  // namespace app::panels::bottom_bar_panel
