// Names from outside the program in the views that build rows of text: each
// comes whole and on one line, "##" and "%" kept, line breaks as escapes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workspace.hpp"
#include "app/ops/queue.hpp"
#include "app/panels/audio_tracks.hpp"
#include "app/panels/queue_panel.hpp"

namespace {

using app_testing::open;
using app_testing::Workspace;
using testing_support::media;
namespace qp = app::panels::queue_panel;

// A name as it comes from outside and the text a row must show for it.
struct Case {
    std::string name;
    std::string shown;
};
// Only control characters change: the tab and carriage return become two-character escapes and the
// byte 1 becomes four visible characters. In the literal, that hex escape ends at the dot, which
// is not a hex digit.
const std::vector<Case> cases = {
    {"##x##.mp4", "##x##.mp4"},
    {"x##y", "x##y"},
    {"a\nb.mp4", "a\\nb.mp4"},
    {"50%d\t\r\x01.mp4", "50%d\\t\\r\\x01.mp4"},
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The item is built by hand, so the view alone is tested, without media or a generated command.
TEST(OutsideText, QueueRowsShowTheWholeName) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace s;
        app::QueueItem item;
        item.name = c.name;
        item.message = "Not started \u2014 " + c.name;
        s.app().queue.items = {item};
        const qp::View v = qp::view(s.app(), qp::Clock::now());
        ASSERT_EQ(v.rows.size(), 1u);
        EXPECT_EQ(v.rows[0].name, c.shown);
        EXPECT_EQ(v.rows[0].message, "Not started \u2014 " + c.shown);
    }
}

// Here the name passes through the settings and the item's generated name before the view shows
// it. Row 0 is the source size, row 1 the named variant.
TEST(OutsideText, FrameSizeNamesInQueueRows) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace s;
        s.app().prefs.frame_variants[3].enabled = true;
        s.app().prefs.frame_variants[3].name = c.name;
        open(s.app(), media("plain.mp4"), 0, 1);
        app::ops::add_to_queue(s.app());
        const qp::View v = qp::view(s.app(), qp::Clock::now());
        ASSERT_EQ(v.rows.size(), 2u);
        EXPECT_TRUE(contains(v.rows[1].name, "[" + c.shown + "] plain.mp4")) << v.rows[1].name;
    }
}

// Language and title both carry the name, so the label must show it twice. The second stream has
// neither.
TEST(OutsideText, StreamTitlesAndLanguagesInAudioTracks) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace s;
        AudioStreamInfo a, b;
        a.codec = b.codec = "aac";
        a.language = a.title = c.name;
        b.index = 1;
        s.app().audio.audio_streams = {a, b};
        const auto v = app::panels::audio_tracks::view(s.app());
        ASSERT_EQ(v.rows.size(), 2u);
        EXPECT_EQ(v.rows[0].label, "Track 0 \u00B7 " + c.shown + " \u00B7 " + c.shown + " \u00B7 aac");
    }
}

}  // namespace
