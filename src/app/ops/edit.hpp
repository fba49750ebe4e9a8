// The one path of an edit: a surface's intents are applied in order, and what
// they touched is settled once — the output jobs rebuilt when an output
// changed, the settings marked for saving when a saved one did. A change made
// while a drag is still running only moves the picture; the drag's end
// reports the edit.
#pragma once

#include <utility>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Rebuilds the jobs and marks the settings as `change` says; nothing while
// it says a drag is still running.
void settle(VideoEditorApp& app, const Change& change);

// Applies every intent with `apply(app, intent)` (which returns a Change),
// then settles the sum once. Returns the sum.
template <class Intents, class Apply>
Change apply_intents(VideoEditorApp& app, Intents&& intents, Apply&& apply) {
    Change total;
    for (auto&& intent : intents) total |= apply(app, intent);
    settle(app, total);
    return total;
}

}  // namespace app::ops
