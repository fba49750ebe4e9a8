// The pieces the left panel's sections draw their rows with: the caption
// cell, choosers whose entries may be disabled, buttons whose hover text
// shows while disabled. Drawing code only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/ui/colours.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::settings_rows {

inline constexpr float label_w = 90.0f;
inline constexpr float combo_w = 130.0f;

struct Fonts {
    ImFont* heading = nullptr;  // "Media info": strong, 15 pt
    ImFont* strong = nullptr;
    ImFont* small = nullptr;
    ImFont* mono = nullptr;
};
Fonts fonts_of(toolkit::Frame& frame);

void text(const std::string& s);
// Coloured text, wrapped at the window's edge unless told not to.
void coloured(ui::Rgba colour, const std::string& s, ImFont* font = nullptr, bool wrap = true);
void tip(const char* s, ImGuiHoveredFlags flags = ImGuiHoveredFlags_AllowWhenDisabled);
// A popup's group heading.
void heading(const char* s, const Fonts& f);

// The caption cell that begins every settings row: 90 wide, the text
// against the control, the hover text over the whole cell.
void caption(const char* caption, const char* hover);

// A popup entry, greyed and inert when disabled; true when a different entry
// than the chosen one was clicked.
bool entry(const std::string& label, bool enabled, bool selected, const std::optional<std::string>& note);

// A captioned chooser whose entries carry the reason they can't be chosen.
std::optional<std::size_t> capability_combo(const char* caption, const char* help,
                                            std::span<const std::string_view> names, std::size_t chosen,
                                            const std::vector<std::optional<std::string>>& reasons);
std::optional<std::size_t> list_combo(const char* id, std::span<const std::string_view> labels, std::size_t chosen);

// A framed button filled with the selection colour; the hover text also
// shows while it is disabled. True on a click while enabled.
bool main_button(const std::string& label, bool enabled, const std::string& hover);
bool small_button(const std::string& label, bool enabled, const std::string& hover);

}  // namespace app::panels::settings_rows
