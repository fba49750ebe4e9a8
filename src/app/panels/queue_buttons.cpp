/*
 * Works out whether the current settings can go to the queue and carries out the clicks on the
 * queue buttons. view joins the problems and failed checks into the text shown while a button is
 * blocked; apply tests the live state again before it calls the queue operations, which do the
 * real work.
 */
#include "app/panels/queue_buttons.hpp"

#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/reopen.hpp"

namespace app::panels::queue_buttons {

namespace {

bool can_queue(const VideoEditorApp& app) { return !app.outputs.jobs.empty() && ops::queue_blockers(app).empty(); }

struct Apply {
    VideoEditorApp& app;

    // The buttons are disabled while blocked; a stale click is refused too.
    Change operator()(const intent::AddToQueue&) {
        if (app.queue.reopened || !can_queue(app)) return changed::nothing;
        app.queue.notice.reset();
        ops::add_to_queue(app);
        return changed::nothing;
    }
    // Leaving reopen mode restores the user's settings, which rebuilds and
    // marks them itself.
    Change operator()(const intent::Reopen& r) {
        if (!app.queue.reopened) return changed::nothing;
        // Discard has no guard here, so the user can leave reopen mode even when the settings
        // can't be encoded.
        if (r.action == ReopenAction::Update && ops::update_blocker(app)) return changed::nothing;
        if (r.action == ReopenAction::AddAsNew && !can_queue(app)) return changed::nothing;
        ops::reopen_action(app, r.action);
        return changed::nothing;
    }
};

}  // namespace

Change apply(VideoEditorApp& app, const Intent& intent) { return std::visit(Apply{app}, intent); }

View view(const VideoEditorApp& app) {
    View v;
    v.shown = app.session.media.has_value();
    if (!v.shown) return v;
    std::vector<std::string> blockers;
    for (const auto& problem : app.outputs.problems) blockers.push_back(problem.second);
    for (std::string& failure : ops::check_failures(app, app.outputs.jobs.size() >= 2))
        blockers.push_back(std::move(failure));
    v.can_queue = blockers.empty() && !app.outputs.jobs.empty();
    std::string joined;
    // The separator goes only before later entries, since the heading below brings the first dash:
    // A and B read as "- A" and "- B" on two lines.
    for (const auto& b : blockers) joined += (joined.empty() ? "" : "\n- ") + b;
    v.blocker_text = "These settings can't be encoded as they are:\n- " + joined;
    if (app.queue.reopened) {
        v.reopened = View::Reopened{batch_name(app.queue.items, app.queue.reopened->batch), ops::reopened_changed(app),
                                    ops::update_blocker(app)};
    }
    return v;
}

}  // namespace app::panels::queue_buttons
