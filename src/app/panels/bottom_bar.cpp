/*
 * Raises the flag for the About window and reports no change.
 */
#include "app/panels/bottom_bar.hpp"

namespace app::panels::bottom_bar {

Change apply(VideoEditorApp& app, const Intent&) {
    app.windows.show_about = true;
    return changed::nothing;
}

}  // namespace app::panels::bottom_bar
