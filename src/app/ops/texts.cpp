/*
 * Keeps the indices held elsewhere in the text state valid when boxes leave the list: a deletion
 * clears them, while the blank sweep translates them through an old-to-new table.
 */
#include "app/ops/texts.hpp"

#include <optional>
#include <vector>

#include "app/ops/edit.hpp"

namespace app::ops {

void delete_text(VideoEditorApp& app, std::size_t i) {
    auto& t = app.text;
    if (i >= t.texts.size()) return;
    // Read before the erase, after which position i holds the next box or nothing.
    const bool had_text = !t.texts[i].is_blank();
    t.texts.erase(t.texts.begin() + static_cast<std::ptrdiff_t>(i));
    t.selected_text.reset();
    t.text_drag.reset();
    t.menu_target.reset();
    t.field_box.reset();
    settle(app, had_text ? changed::outputs : changed::nothing);
}

void drop_blank_text(VideoEditorApp& app) {
    auto& t = app.text;
    const std::size_t n = t.texts.size();
    const std::optional<std::size_t> dragged =
        t.text_drag ? std::optional<std::size_t>(t.text_drag->index) : std::nullopt;
    // The new position for each old one, none for a removed box. With "A", a blank and "B", and
    // "B" selected, the table is 0, none, 1, and the selection moves from 2 to 1.
    std::vector<std::optional<std::size_t>> moved_to(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool stays = !t.texts[i].is_blank() || t.selected_text == i || dragged == i;
        if (stays) moved_to[i] = kept++;
    }
    // With nothing removed the table maps each index to itself, so they can all stay.
    if (kept == n) return;

    std::vector<TextBox> remaining;
    remaining.reserve(kept);
    for (std::size_t i = 0; i < n; ++i)
        if (moved_to[i]) remaining.push_back(std::move(t.texts[i]));
    t.texts = std::move(remaining);

    // An index beyond the old list named no box: the selection goes, a drag's
    // stays as it was (it is checked where it is used).
    auto remap = [&](std::optional<std::size_t> index) -> std::optional<std::size_t> {
        if (!index || *index >= n) return std::nullopt;
        return moved_to[*index];
    };
    t.selected_text = remap(t.selected_text);
    t.field_box = remap(t.field_box);
    if (t.text_drag && t.text_drag->index < n) {
        // A dragged box always stays.
        t.text_drag->index = *moved_to[t.text_drag->index];
    }
    if (t.menu_target) t.menu_target->text = remap(t.menu_target->text);
}

}  // namespace app::ops
