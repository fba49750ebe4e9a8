/*
 * Draws the queue buttons from the view alone and returns the clicks as intents, without touching
 * the app. An open batch swaps the single add button for the three ways out of it, and a disabled
 * button explains itself through its hover text.
 */
#include <fmt/format.h>

#include "app/panels/queue_buttons.hpp"
#include "app/panels/settings_rows_draw.hpp"
#include "imgui.h"

namespace app::panels::queue_buttons {

namespace {

using namespace settings_rows;

// The reopened batch's ways out; the batch name is kept out of the ids.
void reopen_buttons(const View& v, const View::Reopened& r, std::vector<Intent>& out) {
    // Update depends on its own blocker, while adding as new depends on can_queue, so one can be
    // enabled while the other is disabled.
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
    // The part from ### on makes the id, so the button stays the same one when its label changes
    // between the two.
    if (small_button(r.changed ? "Discard changes###discard" : "Close###discard", true,
                     fmt::format("Leave {} as it is and go back to what you were working on", r.batch)))
        out.emplace_back(intent::Reopen{ReopenAction::Discard});
}

}  // namespace

std::vector<Intent> draw(const View& v) {
    std::vector<Intent> out;
    // With no file open nothing is drawn and no intent can arise.
    if (!v.shown) return out;
    if (v.reopened) {
        reopen_buttons(v, *v.reopened, out);
    } else {
        const bool add = main_button("➕ Add to queue", v.can_queue,
                                     v.can_queue ? "Every item is checked again just before the queue runs it, so a "
                                                   "problem shows up before any encoding starts"
                                                 : v.blocker_text);
        if (add) out.emplace_back(intent::AddToQueue{});
    }
    return out;
}

}  // namespace app::panels::queue_buttons
