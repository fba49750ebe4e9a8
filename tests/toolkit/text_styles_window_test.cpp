// The text styles drawn in the real window: every icon paints pixels in
// every style. With TOLVANEK_SCREENSHOT set to a file name, the frame is
// also saved as PNG for a look by eye.
#include <SDL_opengl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fonts/fonts.hpp"
#include "imgui.h"
#include "screenshot.hpp"
#include "toolkit/window.hpp"

namespace {

using toolkit::TextStyle;

const char* style_name(TextStyle style) {
    // Without a default label, compilers that check enum switches can warn when a new style has no
    // name here.
    switch (style) {
        case TextStyle::Body: return "Body 13";
        case TextStyle::Small: return "Small 11";
        case TextStyle::Monospace: return "Monospace 13";
        case TextStyle::Strong: return "Strong 13";
        case TextStyle::Heading: return "Heading 15";
        case TextStyle::Drop: return "Drop 24";
    }
    return "";
}

// Encodes one code point by the standard UTF-8 ranges of one to four bytes. U+23F5 takes the
// three-byte branch and gives E2 8F B5; U+1F5D1 takes the last one and gives F0 9F 97 91.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Where one icon was drawn, in screen coordinates; x1 and y1 are exclusive.
struct Box {
    int x0, y0, x1, y1;
    TextStyle style;
    char32_t icon;
};

TEST(TextStylesOnScreen, EveryIconPaintsInEveryStyle) {
    auto window = testing_support::open_window("text styles", 640, 440);
    ASSERT_TRUE(window);
    std::vector<Box> boxes;
    const testing_support::Screenshot shot = testing_support::shoot_frames(*window, 2, [&](toolkit::Frame& f) {
        // The callback can run for more than one frame; without this the boxes would pile up and
        // the count below would not match.
        boxes.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("styles", nullptr, ImGuiWindowFlags_NoDecoration);
        for (TextStyle style : toolkit::all_text_styles) {
            ImGui::PushFont(f.font(style));
            ImGui::TextUnformatted(style_name(style));
            ImGui::SameLine();
            ImGui::TextUnformatted("Añadir été Ωж 0123");
            for (char32_t icon : toolkit::icon_code_points) {
                std::string text = utf8(icon);
                // Read before the text is drawn, because drawing moves the cursor on. With the
                // ImGui window at 0, 0 the position can be used to look up pixels in the shot.
                ImVec2 at = ImGui::GetCursorScreenPos();
                ImVec2 size = ImGui::CalcTextSize(text.c_str());
                ImGui::TextUnformatted(text.c_str());
                boxes.push_back({int(at.x), int(at.y), int(at.x + size.x), int(at.y + size.y), style, icon});
                ImGui::SameLine(0, 4);
            }
            // The last icon's SameLine is still pending, so this ends the row before the next
            // style.
            ImGui::NewLine();
            ImGui::PopFont();
        }
        ImGui::End();
    });
    ASSERT_FALSE(shot.empty());
    // Saved before the pixel checks, so the picture is there to look at when they fail.
    if (const char* path = std::getenv("TOLVANEK_SCREENSHOT")) testing_support::save_png(shot, path);
    const int width = shot.width, height = shot.height;
    // One box for each pair of style and icon; an empty list would let the loop below pass without
    // checking anything.
    ASSERT_EQ(boxes.size(), toolkit::all_text_styles.size() * std::size(toolkit::icon_code_points));
    for (const Box& box : boxes) {
        int lit = 0;
        // Boxes are clipped to the shot, so an icon wholly outside it counts no pixels and fails.
        for (int y = std::max(box.y0, 0); y < std::min(box.y1, height); ++y)
            for (int x = std::max(box.x0, 0); x < std::min(box.x1, width); ++x) {
                const unsigned char* p = shot.pixel(x, y);
                // All three channels must be bright, which leaves out the dark ground and the
                // faintest edges of a glyph.
                if (p[0] > 80 && p[1] > 80 && p[2] > 80) ++lit;  // white text on the dark ground
            }
        EXPECT_GE(lit, 3) << style_name(box.style) << ": U+" << std::hex << std::uint32_t(box.icon)
                          << " paints nothing";
    }
}

}  // namespace
