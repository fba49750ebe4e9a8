// The preview menu's entries and actions, deleting a box, and dropping the
// boxes left blank.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/texts.hpp"
#include "app/panels/preview_menu.hpp"
#include "app/state/choices.hpp"

namespace {

using app_testing::Editor;
namespace menu = app::panels::preview_menu;

// value() throws if the font is not installed. The tests compare the returned pointer, so repeated
// loads have to give the same one.
const Typeface* sans() { return fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value(); }

TextBox box(const std::string& text) {
    TextBox b = TextBox::new_at(0.5f, 0.5f, 16.0f / 9, *sans());
    b.text = text;
    return b;
}

// The target's index is checked against the boxes as they are now: index 2 with two boxes opens
// the menu as if the click had met no box. Adding is offered on a box too. A refusal concerns
// adding alone, so without a font the entry for box 0 is still there.
TEST(PreviewMenu, EntriesFollowTheTargetTheContainerAndTheFonts) {
    struct Case {
        const char* name;
        std::optional<app::MenuTarget> target;
        const char* container;
        bool font;
        menu::View want;
    };
    const Case cases[] = {
        {"no target closes the menu", std::nullopt, "mp4", true, {false, std::nullopt, false, std::nullopt}},
        {"away from any box", app::MenuTarget{{0.2f, 0.2f}, std::nullopt}, "mp4", true, {true, std::nullopt, true, {}}},
        {"on a box", app::MenuTarget{{0.5f, 0.5f}, 1}, "mp4", true, {true, 1, true, {}}},
        {"a box removed since the click", app::MenuTarget{{0.5f, 0.5f}, 2}, "mp4", true, {true, std::nullopt, true, {}}},
        {"mp3 has no picture", app::MenuTarget{{0.5f, 0.5f}, std::nullopt}, "mp3", true,
         {true, std::nullopt, false, menu::mp3_refusal}},
        {"mp3 is told before the fonts", app::MenuTarget{{0.5f, 0.5f}, std::nullopt}, "mp3", false,
         {true, std::nullopt, false, menu::mp3_refusal}},
        {"no font on the system", app::MenuTarget{{0.5f, 0.5f}, 0}, "mkv", false,
         {true, 0, false, menu::no_font_refusal}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.app.text.texts = {box("a"), box("b")};
        e.app.text.menu_target = c.target;
        e.app.encode.container = app::CONTAINERS.index_of(c.container);
        // The second argument is the system's default font. Null stands for a system without one,
        // which works because a fresh editor remembers no font either.
        const menu::View v = menu::view(e.app, c.font ? sans() : nullptr);
        EXPECT_EQ(v.open, c.want.open) << c.name;
        EXPECT_EQ(v.text, c.want.text) << c.name;
        EXPECT_EQ(v.can_add, c.want.can_add) << c.name;
        EXPECT_EQ(v.add_refusal, c.want.add_refusal) << c.name;
    }
}

// The font argument is a fallback, so null leads to a refusal just when no font is remembered.
TEST(PreviewMenu, TheRememberedFontIsUsedWithoutTheSystemDefault) {
    Editor e;
    e.app.prefs.text_font = sans();
    e.app.text.menu_target = app::MenuTarget{{0.5f, 0.5f}, std::nullopt};
    EXPECT_TRUE(menu::view(e.app, nullptr).can_add);
}

// The click points include two corners and one near the top right. A box left where such a click
// puts it could stick out, so it has to be kept inside on both axes.
TEST(PreviewMenu, AddTextHereMakesABlankSelectedBoxInsideThePicture) {
    const struct {
        std::array<float, 2> at;
    } cases[] = {{{0.5f, 0.5f}}, {{0.0f, 0.0f}}, {{1.0f, 1.0f}}, {{0.99f, 0.02f}}};
    for (const auto& c : cases) {
        Editor e;
        e.app.text.texts = {box("kept")};
        e.app.text.menu_target = app::MenuTarget{c.at, std::nullopt};
        const auto jobs_before = e.app.outputs.jobs.size();
        menu::apply(e.app, menu::AddText{}, sans());
        ASSERT_EQ(e.app.text.texts.size(), 2u);
        // The new box goes to the end of the list, so the indices of older boxes stay right.
        // Selection and focus then point at it, ready for typing.
        const TextBox& added = e.app.text.texts[1];
        EXPECT_TRUE(added.is_blank());
        EXPECT_EQ(added.typeface, sans());
        EXPECT_EQ(e.app.text.selected_text, 1u);
        EXPECT_TRUE(e.app.text.focus_text);
        EXPECT_EQ(e.app.outputs.jobs.size(), jobs_before) << "a blank box rebuilds nothing";
        // Inside the picture: the box's left and right edges and its top.
        EXPECT_GE(added.x, -1e-6f) << c.at[0];
        EXPECT_LE(added.x + added.w, 1 + 1e-6f) << c.at[0];
        EXPECT_GE(added.y, -1e-6f) << c.at[1];
        EXPECT_LE(added.y + added.height(16.0f / 9), 1 + 1e-6f) << c.at[1];
    }
}

TEST(PreviewMenu, EditSelectsAndFocusesDeleteRemovesAndCancelsADrag) {
    Editor e;
    e.app.text.texts = {box("a"), box("b")};
    menu::apply(e.app, menu::EditText{1}, sans());
    EXPECT_EQ(e.app.text.selected_text, 1u);
    EXPECT_TRUE(e.app.text.focus_text);

    // The drag holds box 1. Removing box 0 moves that box to index 0, so the drag's index would
    // name no box any more; drag and selection are dropped, not shifted.
    e.app.text.text_drag = app::TextDrag{e.app.text.texts[1], 1, {0, 0}, Grip::body(), false};
    e.app.text.menu_target = app::MenuTarget{{0.5f, 0.5f}, 0};
    menu::apply(e.app, menu::DeleteText{0}, sans());
    ASSERT_EQ(e.app.text.texts.size(), 1u);
    EXPECT_EQ(e.app.text.texts[0].text, "b");
    EXPECT_FALSE(e.app.text.selected_text);
    EXPECT_FALSE(e.app.text.text_drag) << "deleting a box cancels another box's drag";
    EXPECT_FALSE(e.app.text.menu_target);
}

// White space counts as blank. A blank box adds no text to the picture, so the commands stay right
// without a rebuild when it is deleted.
TEST(DeleteText, RebuildsOnlyForABoxWithText) {
    const struct {
        const char* text;
        bool rebuilds;
    } cases[] = {{"", false}, {" \t\n", false}, {"Title", true}};
    for (const auto& c : cases) {
        Editor e;
        e.app.text.texts = {box(c.text)};
        // A marker job: a rebuild without media replaces the list.
        e.app.outputs.jobs.push_back(app::OutputJob{});
        e.app.outputs.jobs.back().name = "marker";
        app::ops::delete_text(e.app, 0);
        EXPECT_TRUE(e.app.text.texts.empty());
        // Looking for the marker by name works whether a rebuild leaves the list empty or fills it
        // with new jobs.
        const bool marker_left = !e.app.outputs.jobs.empty() && e.app.outputs.jobs[0].name == "marker";
        EXPECT_EQ(!marker_left, c.rebuilds) << "'" << c.text << "'";
    }
    Editor e;
    e.app.text.texts = {box("a")};
    e.app.text.selected_text = 0;
    app::ops::delete_text(e.app, 5);
    EXPECT_EQ(e.app.text.texts.size(), 1u) << "an index beyond the list does nothing";
    EXPECT_EQ(e.app.text.selected_text, 0u);
}

// A blank box goes unless it is selected or being dragged; being the menu's target does not keep
// it. A remaining index moves down by the number of boxes removed before it: with boxes 0 and 2
// gone, a selection of 3 becomes 1.
TEST(DropBlankText, RemovesUnheldBlankBoxesAndMovesTheIndices) {
    using Index = std::optional<std::size_t>;
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Index selected, dragged, menu_text;
        std::vector<std::string> want_texts;
        Index want_selected, want_dragged, want_menu_text;
    };
    // Indices beyond the list are treated differently: selection and menu index are cleared, while
    // a drag keeps its 7. When the menu's own box is removed, its index is cleared but the target
    // stays.
    const Case cases[] = {
        {"nothing blank", {"a", "b"}, 1, {}, 0, {"a", "b"}, 1, {}, 0},
        {"several blank, one selected", {"", "a", " ", "", "b"}, 3, {}, {}, {"a", "", "b"}, 1, {}, {}},
        {"the dragged blank box stays", {"", "a", ""}, {}, 2, {}, {"a", ""}, {}, 1, {}},
        {"the menu's box removed", {"a", "", "b"}, {}, {}, 1, {"a", "b"}, {}, {}, {}},
        {"the menu's box moved", {"", "a", "b"}, {}, {}, 2, {"a", "b"}, {}, {}, 1},
        {"a selection beyond the list goes", {"", "a"}, 7, {}, 9, {"a"}, {}, {}, {}},
        {"a drag beyond the list stays as it was", {"", "a"}, {}, 7, {}, {"a"}, {}, 7, {}},
    };
    for (const Case& c : cases) {
        Editor e;
        for (const auto& t : c.texts) e.app.text.texts.push_back(box(t));
        e.app.text.selected_text = c.selected;
        if (c.dragged) e.app.text.text_drag = app::TextDrag{box(""), *c.dragged, {0, 0}, Grip::body(), false};
        // Set in all cases, so that the loop can check that the clicked point survives whatever
        // happens to the index.
        e.app.text.menu_target = app::MenuTarget{{0.25f, 0.75f}, c.menu_text};
        // A marker again: a rebuild with no file open would remove it, and dropping blank boxes
        // must not cause one.
        e.app.outputs.jobs.push_back(app::OutputJob{});
        app::ops::drop_blank_text(e.app);
        std::vector<std::string> texts;
        for (const auto& b : e.app.text.texts) texts.push_back(b.text);
        EXPECT_EQ(texts, c.want_texts) << c.name;
        EXPECT_EQ(e.app.text.selected_text, c.want_selected) << c.name;
        // The drag holds a plain index, wrapped here so that one comparison covers both a missing
        // drag and a moved one.
        EXPECT_EQ(e.app.text.text_drag ? Index(e.app.text.text_drag->index) : Index(), c.want_dragged) << c.name;
        ASSERT_TRUE(e.app.text.menu_target) << c.name;
        EXPECT_EQ(e.app.text.menu_target->text, c.want_menu_text) << c.name;
        EXPECT_EQ(e.app.text.menu_target->at, (std::array<float, 2>{0.25f, 0.75f})) << c.name;
        EXPECT_EQ(e.app.outputs.jobs.size(), 1u) << c.name << ": nothing is rebuilt";
    }
}

}  // namespace
