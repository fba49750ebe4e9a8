// The Text window's view and actions: the size slider's ends, fonts chosen
// or failing, deletion, closing, the focus request.
#include <gtest/gtest.h>

#include "editor.hpp"
#include "app/ops/edit.hpp"
#include "app/windows/text_window.hpp"

namespace {

using app_testing::Editor;
namespace tw = app::windows::text_window;

// The Text window's entry without the drawing: the field takes the box, then
// the intents in their order go through the one edit path.
void carry_out(app::VideoEditorApp& app, std::size_t index, std::vector<tw::Intent> intents) {
    tw::field_edits(app, index);
    // The same index goes to each intent, so the boxes must not shift before the last edit:
    // in_order has to put Delete after the edits.
    app::ops::apply_intents(app, tw::in_order(std::move(intents)),
                            [index](app::VideoEditorApp& a, const tw::Intent& i) { return tw::apply(a, index, i); });
}

// value() throws when the font is missing, so these tests need the DejaVu fonts installed. Loading
// a path again has to return the same pointer, because the tests compare faces by address.
const Typeface* face(const char* file) {
    return fonts::load(std::string("/usr/share/fonts/truetype/dejavu/") + file).value();
}

// A box with the text, selected.
void add_box(Editor& e, const std::string& text) {
    e.app.text.texts.push_back(TextBox::new_at(0.5f, 0.5f, 16.0f / 9, *face("DejaVuSans.ttf")));
    // Text and selection go to the first box, whichever call this is: a second call adds a box but
    // writes to index 0 again.
    e.app.text.texts[0].text = text;
    e.app.text.selected_text = 0;
}

// The bounds are rounded down: 1080 lines give 16.2 and 432, so 16 to 432, and 720 lines give
// 10.8, so 10. The height itself is at least 2; there 0.03 and 0.8 would both become 0, so both
// ends are raised to 1.
TEST(TextWindow, SizeSliderRunsFromOnePointFiveToFortyPercentOfTheHeight) {
    const struct {
        std::optional<std::uint32_t> source_h;
        std::uint32_t height;
        int lo, hi;
    } cases[] = {
        {std::nullopt, 1080, 16, 432},  // no source: 1080 lines
        {1080, 1080, 16, 432},
        {720, 720, 10, 288},
        {2160, 2160, 32, 864},
        {1, 2, 1, 1},  // a tiny source still gives a usable slider
        {0, 2, 1, 1},
    };
    for (const auto& c : cases) {
        Editor e;
        if (c.source_h) {
            e.app.session.media = MediaInfo{};
            e.app.session.media->width = 1920;
            e.app.session.media->height = *c.source_h;
        }
        EXPECT_EQ(tw::frame_height(e.app), c.height);
        EXPECT_EQ(tw::size_bounds(c.height), (std::array<int, 2>{c.lo, c.hi})) << c.height;
    }
}

// A box stores its size as a fraction of the frame height. No file is open, so 1080 lines are
// assumed, and 108 px is stored as 108 / 1080 = 0.1.
TEST(TextWindow, SizeIsShownAndSetInPixelsOfTheSourceFrame) {
    Editor e;
        add_box(e, "Hi");
    e.app.text.texts[0].size = 0.06f;
    auto v = tw::view(e.app);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size_px, 65);  // 0.06 × 1080 = 64.8
    carry_out(e.app, 0, {tw::SetSize{108}});
    EXPECT_FLOAT_EQ(e.app.text.texts[0].size, 0.1f);
}

TEST(TextWindow, NoViewWithoutAValidSelection) {
    Editor e;
        add_box(e, "a");
    e.app.text.selected_text = 3;
    EXPECT_FALSE(tw::view(e.app));
    // No intent is passed, so the clearing comes from the steps around the actions and not from an
    // action.
    carry_out(e.app, 3, {});
    EXPECT_FALSE(e.app.text.selected_text) << "a selection naming no box is cleared";
}

TEST(TextWindow, ChoosingFonts) {
    struct Case {
        const char* name;
        std::string path;
        bool loads;
        bool face_changes;
    };
    // Loading and changing are separate outcomes: picking the current font again succeeds, so it
    // is remembered and the old error goes, yet the jobs stay because the box looks the same.
    const Case cases[] = {
        {"another font", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", true, true},
        {"the current font again", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true, false},
        {"a file that is no font", "/etc/hostname", false, false},
        {"a missing file", "/nonexistent/font.ttf", false, false},
    };
    for (const Case& c : cases) {
        Editor e;
        add_box(e, "Hi");
        // Both outcomes have to replace this error: success clears it and failure puts its own in
        // place.
        e.app.text.font_error = "an older error";
        e.app.outputs.jobs.push_back(app::OutputJob{});  // a rebuild without media drops it
        carry_out(e.app, 0, {tw::PickFont{c.path}});
        const TextBox& box = e.app.text.texts[0];
        if (c.loads) {
            EXPECT_EQ(box.typeface->path, c.path) << c.name;
            EXPECT_EQ(e.app.prefs.text_font, box.typeface) << c.name << ": remembered for new boxes";
            EXPECT_TRUE(e.app.config_dirty) << c.name << ": and saved";
            EXPECT_FALSE(e.app.text.font_error) << c.name;
        } else {
            EXPECT_EQ(box.typeface, face("DejaVuSans.ttf")) << c.name << ": the box keeps its font";
            EXPECT_EQ(e.app.prefs.text_font, nullptr) << c.name;
            EXPECT_FALSE(e.app.config_dirty) << c.name;
            ASSERT_TRUE(e.app.text.font_error) << c.name;
            EXPECT_NE(*e.app.text.font_error, "an older error") << c.name;
        }
        EXPECT_EQ(e.app.outputs.jobs.empty(), c.face_changes) << c.name << ": rebuilt only when the font changed";
    }
}

// A box is not part of the saved settings, so config_dirty stays off. Setting what a new box
// already has, here white and centred, leaves the jobs alone, and so does the font search, which
// changes no box.
TEST(TextWindow, EditsRebuildButNeverMarkTheSettings) {
    const struct {
        const char* name;
        tw::Intent intent;
        bool rebuilds;
    } cases[] = {
        {"text", tw::SetText{"Hello"}, true},
        {"colour", tw::SetColour{{255, 0, 0}}, true},
        {"same colour", tw::SetColour{{255, 255, 255}}, false},
        {"align", tw::SetAlign{ffmpeg::TextAlign::Left}, true},
        {"same align", tw::SetAlign{ffmpeg::TextAlign::Centre}, false},
        {"outline off", tw::SetOutline{false}, true},
        {"background on", tw::SetBackground{true}, true},
        {"search text", tw::SetFontSearch{"mono"}, false},
    };
    for (const auto& c : cases) {
        Editor e;
        add_box(e, "Hi");
        // With no file open a rebuild leaves the job list empty, so the loss of this placeholder
        // shows that one ran.
        e.app.outputs.jobs.push_back(app::OutputJob{});
        carry_out(e.app, 0, {c.intent});
        EXPECT_EQ(e.app.outputs.jobs.empty(), c.rebuilds) << c.name;
        EXPECT_FALSE(e.app.config_dirty) << c.name;
        EXPECT_EQ(e.app.text.selected_text, 0u) << c.name;
    }
}

TEST(TextWindow, AWiderSizeIsClampedIntoThePicture) {
    Editor e;
        add_box(e, "Hi");
    // The left edge is at 0.9 and 432 px is the top of the slider for 1080 lines, so the box would
    // run past the right edge unless the size change also moves it.
    e.app.text.texts[0].x = 0.9f;
    carry_out(e.app, 0, {tw::SetSize{432}});
    const TextBox& box = e.app.text.texts[0];
    EXPECT_LE(box.x + box.w, 1.0f + 1e-6f);
    EXPECT_LE(box.y + box.height(16.0f / 9), 1.0f + 1e-6f);
}

TEST(TextWindow, FocusCloseAndDelete) {
    {
        Editor e;
        add_box(e, "Hi");
        e.app.text.focus_text = true;
        // The focus request is good for one use: if the flag stayed set, the field would be asked
        // to take the focus again.
        carry_out(e.app, 0, {tw::FocusTaken{}});
        EXPECT_FALSE(e.app.text.focus_text);
    }
    {
        Editor e;
        add_box(e, "");
        carry_out(e.app, 0, {tw::SetText{"typed"}, tw::Close{}});
        EXPECT_FALSE(e.app.text.selected_text) << "closing deselects";
        EXPECT_EQ(e.app.text.texts[0].text, "typed") << "what was typed before closing stays";
    }
    {
        // Delete wins over the edits of the same frame, and the font is still
        // remembered.
        Editor e;
        add_box(e, "Hi");
        carry_out(e.app, 0, {tw::PickFont{"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"}, tw::Delete{}});
        EXPECT_TRUE(e.app.text.texts.empty());
        EXPECT_FALSE(e.app.text.selected_text);
        EXPECT_EQ(e.app.prefs.text_font, face("DejaVuSerif.ttf"));
    }
    {
        // Clicked before an edit of the same frame, Delete still comes after
        // it: the box that moves into the place takes no edit.
        Editor e;
        add_box(e, "Hi");
        add_box(e, "Hi");
        // add_box wrote to the first box both times, so the second gets its own text here to tell
        // the two apart.
        e.app.text.texts[1].text = "Second";
        carry_out(e.app, 0, {tw::Delete{}, tw::SetText{"typed"}});
        ASSERT_EQ(e.app.text.texts.size(), 1u);
        EXPECT_EQ(e.app.text.texts[0].text, "Second");
    }
}

}  // namespace
