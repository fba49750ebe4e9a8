/*
 * Decides what the preview's context menu offers and carries out the chosen entry. view and apply
 * use the same typeface and output mode tests, so an add that the view refuses is also refused
 * when applied. Edit and delete go by the box index in the intent; adding uses the stored click
 * position.
 */
#include "app/panels/preview_menu.hpp"

#include "app/ops/regenerate.hpp"
#include "app/ops/texts.hpp"

namespace app::panels::preview_menu {

const Typeface* new_box_typeface(const VideoEditorApp& app, const Typeface* fallback) {
    return app.prefs.text_font ? app.prefs.text_font : fallback;
}

float picture_aspect(const VideoEditorApp& app) {
    const auto& media = app.session.media;
    if (media && media->width > 0 && media->height > 0) return float(media->width) / float(media->height);
    return 16.0f / 9.0f;
}

namespace {

bool text_allowed(const VideoEditorApp& app) { return !ops::output_mode(app).is<OutputMode::AudioOnly>(); }

}  // namespace

View view(const VideoEditorApp& app, const Typeface* fallback) {
    View v;
    const auto& target = app.text.menu_target;
    if (!target) return v;
    v.open = true;
    // The stored index can outlive its box, so it is passed on only while it is within the list.
    if (target->text && *target->text < app.text.texts.size()) v.text = target->text;
    const bool allowed = text_allowed(app);
    const bool face = new_box_typeface(app, fallback) != nullptr;
    v.can_add = allowed && face;
    // With both obstacles present, the output mode is the reason shown.
    if (!allowed) {
        v.add_refusal = mp3_refusal;
    } else if (!face) {
        v.add_refusal = no_font_refusal;
    }
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent, const Typeface* fallback) {
    auto& t = app.text;
    if (const auto* edit = std::get_if<EditText>(&intent)) {
        if (edit->index >= t.texts.size()) return changed::nothing;
        t.selected_text = edit->index;
        t.focus_text = true;
        return changed::preview;
    }
    if (const auto* del = std::get_if<DeleteText>(&intent)) {
        ops::delete_text(app, del->index);  // rebuilds the jobs when the box had text
        return changed::preview;
    }
    // Whatever is neither edit nor delete is taken as AddText, so a new intent type needs its own
    // branch above.
    const Typeface* face = new_box_typeface(app, fallback);
    if (!t.menu_target || !face || !text_allowed(app)) return changed::nothing;
    // A blank box exports nothing: no rebuild until it gets text.
    t.texts.push_back(TextBox::new_at(t.menu_target->at[0], t.menu_target->at[1], picture_aspect(app), *face));
    // Taken after the push, so this is the new box's index.
    t.selected_text = t.texts.size() - 1;
    t.focus_text = true;
    return changed::preview;
}

}  // namespace app::panels::preview_menu
