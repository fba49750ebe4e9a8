/*
 * Boils the check results of the hardware encoders down to one short, coloured text per family,
 * with the full detail kept for the hover. cells walks the fixed family table, asks the ToolCheck
 * for the status of each encoder and hands them to cell, which uses status_text for the hover
 * lines.
 */
#include "app/windows/gpu_grid.hpp"

#include <fmt/format.h>

namespace app::windows::gpu_grid {

const std::vector<Family> families = {
    {"NVIDIA NVENC", {"h264_nvenc", "hevc_nvenc"}},
    {"Intel Quick Sync", {"h264_qsv", "hevc_qsv"}},
    {"AMD AMF", {"h264_amf", "hevc_amf"}},
};

// Whatever is neither working, failed nor absent reads as still being checked.
std::string status_text(const HwStatus& status) {
    if (const auto* w = std::get_if<HwStatus::Works>(&status.value))
        return w->ten_bit ? "works, 8- and 10-bit" : "works, 8-bit only";
    if (const auto* f = std::get_if<HwStatus::Fails>(&status.value)) return f->reason;
    if (std::holds_alternative<HwStatus::Absent>(status.value)) return "not in this FFmpeg build";
    return "checking\u2026";
}

// One working encoder decides the text, then a pending check, then the first failure. If
// h264_nvenc works in 10-bit and hevc_nvenc fails, the text is "h264_nvenc (10-bit)" and the
// failure shows only in the hover. The title is a view, so the family's text must outlive the
// cell.
Cell cell(const Family& family, const std::vector<std::pair<std::string_view, HwStatus>>& statuses) {
    Cell c;
    c.title = family.title;
    std::vector<std::string> working, lines;
    bool checking = false;
    const std::string* failure = nullptr;
    for (const auto& [name, status] : statuses) {
        lines.push_back(fmt::format("{}: {}", name, status_text(status)));
        if (const auto* w = std::get_if<HwStatus::Works>(&status.value))
            working.push_back(w->ten_bit ? fmt::format("{} (10-bit)", name) : std::string(name));
        else if (std::holds_alternative<HwStatus::NotChecked>(status.value))
            checking = true;
        else if (const auto* f = std::get_if<HwStatus::Fails>(&status.value); f && failure == nullptr)
            failure = &f->reason;
    }
    c.hover = fmt::format("{}", fmt::join(lines, "\n"));
    if (!working.empty()) {
        c.text = fmt::format("{}", fmt::join(working, ", "));
        c.colour = panels::green;
    } else if (checking) {
        c.text = "checking\u2026";
        c.colour = panels::grey(150);
    } else if (failure != nullptr) {
        // Keeps the part before the first " (", so "No device (code 1)" becomes "No device".
        // Without a bracket, find gives npos and the whole reason stays.
        c.text = failure->substr(0, failure->find(" ("));
        c.colour = panels::grey(150);
    } else {
        c.text = "not in this FFmpeg build";
        c.colour = panels::grey(150);
    }
    return c;
}

std::vector<Cell> cells(const ToolCheck& check) {
    std::vector<Cell> out;
    for (const Family& f : families) {
        std::vector<std::pair<std::string_view, HwStatus>> statuses;
        for (std::string_view e : f.encoders) statuses.emplace_back(e, check.hardware_status(e));
        out.push_back(cell(f, statuses));
    }
    return out;
}

}  // namespace app::windows::gpu_grid
