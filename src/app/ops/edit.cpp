/*
 * Turns the flags of a finished edit into a save mark and a job rebuild.
 */
#include "app/ops/edit.hpp"

#include "app/ops/regenerate.hpp"

namespace app::ops {

void settle(VideoEditorApp& app, const Change& change) {
    if (change.dragging) return;
    if (change.settings) app.config_dirty = true;
    if (change.outputs) regenerate_command(app);
}

}  // namespace app::ops
