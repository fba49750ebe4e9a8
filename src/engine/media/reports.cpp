// What the interface shows of a tool check, and the questions it asks of it.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/media/tools.hpp"

bool ToolVersion::too_old() const {
    const Known* k = known();
    if (!k) return false;
    return k->major < minimum_major || (k->major == minimum_major && k->minor < minimum_minor);
}

std::string ToolVersion::version_text() const {
    if (const Known* k = known()) return k->text;
    if (const auto* u = std::get_if<Unparsed>(&value)) return u->word;
    return "not found";
}

std::string ToolVersion::short_text() const {
    if (const Known* k = known()) return k->text.substr(0, k->text.find_first_of("+-"));
    return version_text();
}

namespace {

// The tool that is too old, ffmpeg first; none when neither is.
const ToolVersion* too_old_tool(const ToolCheck& check) {
    if (check.ffmpeg.too_old()) return &check.ffmpeg;
    if (check.ffprobe.too_old()) return &check.ffprobe;
    return nullptr;
}

bool lacks(const std::optional<NameSet>& names, std::string_view name) {
    return names && !names->contains(name);
}

}  // namespace

std::vector<std::string> ToolCheck::missing_lines() const {
    std::vector<std::string> lines;
    auto add = [&](std::string_view label, const std::vector<std::string>& names) {
        if (!names.empty()) lines.push_back(fmt::format("{}: {}", label, fmt::join(names, ", ")));
    };
    add("Encoders this build lacks", missing_encoders);
    add("Filters this build lacks", missing_filters);
    add("Output formats this build cannot write", missing_muxers);
    return lines;
}

media::CheckLevel ToolCheck::level() const {
    if (ffmpeg.is_missing() || ffprobe.is_missing()) return 2;
    if (too_old_tool(*this) || !missing_encoders.empty() || !missing_filters.empty() || !missing_muxers.empty()) return 1;
    return 0;
}

std::string ToolCheck::headline() const {
    switch (level()) {
        case 0:
            return fmt::format("FFmpeg {}", ffmpeg.version_text());
        case 1:
            if (const ToolVersion* old = too_old_tool(*this))
                return fmt::format("FFmpeg {} is older than {}.{}", old->version_text(), minimum_major, minimum_minor);
            return "FFmpeg build is missing features";
        default:
            if (!ffmpeg.is_missing()) return fmt::format("{} not found", "ffprobe");
            if (ffprobe.is_missing()) return fmt::format("{} not found", "ffmpeg and ffprobe");
            return fmt::format("{} not found", "ffmpeg");
    }
}

std::string ToolCheck::short_status() const {
    switch (level()) {
        case 0:
            return ffmpeg.short_text();
        case 1:
            if (const ToolVersion* old = too_old_tool(*this)) return fmt::format("{} (too old)", old->short_text());
            return fmt::format("{} (limited build)", ffmpeg.short_text());
        default:
            return headline();
    }
}

std::string ToolCheck::details() const {
    std::string report = fmt::format("ffmpeg:  {}\nffprobe: {}", ffmpeg.version_text(), ffprobe.version_text());
    if (const auto* m = ffmpeg.missing()) report += fmt::format("\n\nffmpeg could not be run: {}", m->error);
    if (const auto* m = ffprobe.missing()) report += fmt::format("\n\nffprobe could not be run: {}", m->error);
    if (too_old_tool(*this)) {
        report += fmt::format(
            "\n\nThis app generates commands that need FFmpeg {}.{} or newer (arnndn, speechnorm, amix=normalize).",
            minimum_major, minimum_minor);
    }
    for (const auto& line : missing_lines()) report += "\n\n" + line;
    return report;
}

bool ToolCheck::lacks_encoder(std::string_view name) const { return lacks(encoders, name); }
bool ToolCheck::lacks_filter(std::string_view name) const { return lacks(filters, name); }
bool ToolCheck::lacks_muxer(std::string_view name) const { return lacks(muxers, name); }

HwStatus ToolCheck::hardware_status(std::string_view encoder) const {
    if (encoders && (encoders->empty() || !encoders->contains(encoder))) return {HwStatus::Absent{}};
    if (!hardware) return {HwStatus::NotChecked{}};
    for (const auto& [name, support] : *hardware) {
        if (name != encoder) continue;
        if (const auto* works = std::get_if<HwSupport::Works>(&support.value)) return {HwStatus::Works{works->ten_bit}};
        return {HwStatus::Fails{std::get<HwSupport::Fails>(support.value).reason}};
    }
    return {HwStatus::Absent{}};
}
