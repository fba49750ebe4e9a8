// The GPU encoders grid of the FFmpeg paths window: per family, which
// encoders work on this machine, whether they take 10-bit input, or why not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/panels/track_controls.hpp"
#include "engine/media/tools.hpp"

namespace app::windows::gpu_grid {

struct Family {
    std::string_view title;
    std::vector<std::string_view> encoders;
};
extern const std::vector<Family> families;

struct Cell {
    std::string_view title;
    std::string text;
    ui::Rgba colour;
    std::string hover;
    bool operator==(const Cell&) const = default;
};

std::string status_text(const HwStatus& status);
// One family's cell from its encoders' statuses, in list order.
Cell cell(const Family& family, const std::vector<std::pair<std::string_view, HwStatus>>& statuses);
std::vector<Cell> cells(const ToolCheck& check);

void draw(const std::vector<Cell>& cells, toolkit::Frame& frame);

}  // namespace app::windows::gpu_grid
