// The track editor's volume drag driven in a headless ImGui context: a
// number typed after Ctrl+click is clamped, and a typed NaN never stored.
#ifdef SCREENSHOT_DIR  // built with the toolkit
#include <cmath>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "app/panels/track_controls.hpp"
#include "toolkit/font_atlas.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/input.hpp"

namespace {

struct Editor {
    headless::Gui gui;
    toolkit::Input input;
    toolkit::FontAtlas fonts;
    TrackSettings settings;
    std::vector<std::string> models;
    ImVec2 volume;
    int changes = 0;

    void frame() {
        gui.frame([&] {
            toolkit::Frame f(input, nullptr, fonts, 1);
            // Without filters and meter the volume drag is the editor's last item.
            if (app::panels::audio_settings_ui(f, "track", 0, settings, models, {app::panels::MeterReading::Off{}},
                                               false))
                ++changes;
            volume = headless::item_centre();
        });
    }
    void tap(ImGuiKey_ key) {
        gui.key(key, true);
        frame();
        gui.key(key, false);
        frame();
    }
    void ctrl_click_and_type(const char* text) {
        frame();
        gui.io().KeyCtrl = true;
        gui.point(volume);
        gui.press(true);
        frame();
        gui.press(false);
        frame();
        gui.io().KeyCtrl = false;
        gui.io().AddInputCharactersUTF8(text);
        frame();
        tap(ImGuiKey_Enter);
        frame();
    }
};

TEST(TrackControlsDraw, TypedVolumesAreClampedAndNaNIsNeverStored) {
    struct Case {
        float start;
        const char* typed;
        float want;
        bool changed;
    };
    const Case cases[] = {
        {0.0f, "*1e999", 0.0f, false},  // 0 times infinity: NaN, let through by AlwaysClamp
        {1.0f, "9", 4.0f, true},
        {1.0f, "2.5", 2.5f, true},
        {2.0f, "-3", 0.0f, true},
    };
    for (const Case& c : cases) {
        Editor e;
        e.settings.volume = c.start;
        e.ctrl_click_and_type(c.typed);
        EXPECT_TRUE(std::isfinite(e.settings.volume)) << c.typed;
        EXPECT_EQ(e.settings.volume, c.want) << c.typed;
        EXPECT_EQ(e.changes > 0, c.changed) << c.typed;
    }
}

}  // namespace
#endif
