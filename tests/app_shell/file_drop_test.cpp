// The hovered name of a drag, on every system: the drop target hands over a
// UTF-8 path, and the overlay shows its file name unchanged.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/file_drop.hpp"

namespace {

TEST(HoveredName, LettersOutsideAsciiSurviveTheFileName) {
    const std::string name = "Stra\u00dfe \U0001F3AC \u65e5\u672c.mp4";
    for (const std::string folder : {"C:/Clips/", "/home/me/Vid\u00e9os/"})
        EXPECT_EQ(app::shell::look_at_drop(folder + name, {}).hovered_name, name) << folder;
}

}  // namespace
