// What the interface shows of a tool check, and the questions it asks of it.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/media/tools.hpp"

bool ToolVersion::too_old() const {
    const Known* k = known();
    if (!k) return false;
    return k->major < minimum_major || (k->major == minimum_major && k->minor < minimum_minor);
}

// An unparsed word is returned as it is, so the text is empty when the output named no version.
std::string ToolVersion::version_text() const {
    if (const Known* k = known()) return k->text;
    if (const auto* u = std::get_if<Unparsed>(&value)) return u->word;
    return "not found";
}

std::string ToolVersion::short_text() const {
    // "6.1-full_build" becomes "6.1"; with neither sign the search gives npos and the whole word
    // stays. An unparsed word is not cut.
    if (const Known* k = known()) return k->text.substr(0, k->text.find_first_of("+-"));
    return version_text();
}

namespace {

// The tool that is too old, ffmpeg first; none when neither is.
const ToolVersion* too_old_tool(const ToolCheck& check) {
    // The result points into the check, so it must not outlive it.
    if (check.ffmpeg.too_old()) return &check.ffmpeg;
    if (check.ffprobe.too_old()) return &check.ffprobe;
    return nullptr;
}

// An unread listing proves nothing, so the answer is false then; true needs a listing that was
// read and does not hold the name.
bool lacks(const std::optional<NameSet>& names, std::string_view name) {
    return names && !names->contains(name);
}

// Any program runs; only a version in its version output tells a tool of FFmpeg's.
bool names_no_version(const ToolVersion& version) {
    // The parser leaves the word empty when the first output line has fewer than three words. An
    // odd but non-empty word still counts as a version.
    const auto* unparsed = std::get_if<ToolVersion::Unparsed>(&version.value);
    return unparsed && unparsed->word.empty();
}

std::string not_answering_sentence(std::string_view programs) {
    // The verb depends on the exact " and " in the text not_answering() returns for both programs;
    // changing that text changes the grammar here.
    bool both = programs.find(" and ") != std::string_view::npos;
    return fmt::format("The configured {} {} not answer as FFmpeg does", programs, both ? "do" : "does");
}

}  // namespace

// Each list gives at most one line, such as "Filters this build lacks: arnndn, speechnorm"; an
// empty list gives none.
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

bool ToolCheck::ffmpeg_answers() const {
    // The optionals are tested for presence, not content: one listing that was read is enough.
    return !ffmpeg.is_missing() && !names_no_version(ffmpeg) && (encoders || filters || muxers);
}

std::string_view ToolCheck::not_answering() const {
    // A program that could not be run is left out here; it is reported as not found instead. The
    // views returned below are of string literals, so they outlive the check.
    bool ffmpeg_silent = !ffmpeg.is_missing() && !ffmpeg_answers();
    bool ffprobe_silent = !ffprobe.is_missing() && names_no_version(ffprobe);
    if (ffmpeg_silent && ffprobe_silent) return "ffmpeg and ffprobe";
    if (ffmpeg_silent) return "ffmpeg";
    if (ffprobe_silent) return "ffprobe";
    return {};
}

media::CheckLevel ToolCheck::level() const {
    using media::CheckLevel;
    // This must come before the other tests: headline() relies on CannotRun meaning that at least
    // one of the two is missing.
    if (ffmpeg.is_missing() || ffprobe.is_missing()) return CheckLevel::CannotRun;
    if (!not_answering().empty() || too_old_tool(*this) || !missing_encoders.empty() || !missing_filters.empty() ||
        !missing_muxers.empty())
        return CheckLevel::UsableWithLimits;
    return CheckLevel::Usable;
}

std::string ToolCheck::headline() const {
    switch (level()) {
        case media::CheckLevel::Usable:
            return fmt::format("FFmpeg {}", ffmpeg.version_text());
        case media::CheckLevel::UsableWithLimits:
            // Several limits can hold at once, and the order ranks them: a program that may not be
            // FFmpeg at all comes before an old version, and that before missing features.
            // short_status() keeps the same order.
            if (auto programs = not_answering(); !programs.empty()) return not_answering_sentence(programs);
            if (const ToolVersion* old = too_old_tool(*this))
                return fmt::format("FFmpeg {} is older than {}.{}", old->version_text(), minimum_major, minimum_minor);
            return "FFmpeg build is missing features";
        default:
            // At least one program is missing here, so a present ffmpeg leaves ffprobe as the
            // missing one.
            if (!ffmpeg.is_missing()) return fmt::format("{} not found", "ffprobe");
            if (ffprobe.is_missing()) return fmt::format("{} not found", "ffmpeg and ffprobe");
            return fmt::format("{} not found", "ffmpeg");
    }
}

std::string ToolCheck::short_status() const {
    switch (level()) {
        case media::CheckLevel::Usable:
            return ffmpeg.short_text();
        case media::CheckLevel::UsableWithLimits:
            if (!not_answering().empty()) return headline();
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
    if (auto programs = not_answering(); !programs.empty()) {
        // The three possible texts make this mean that ffmpeg is among the silent programs;
        // "ffmpeg and ffprobe" passes both this test and the one for ffprobe below.
        if (programs != "ffprobe") {
            report += "\n\n" + not_answering_sentence("ffmpeg");
            // ffmpeg is silent for one of two reasons, so when its output does name a version, the
            // cause is that none of the listings was read.
            report += names_no_version(ffmpeg) ? ": its version output names no version."
                                               : ": its encoder, filter and output format listings all failed.";
        }
        if (programs != "ffmpeg")
            report += "\n\n" + not_answering_sentence("ffprobe") + ": its version output names no version.";
    }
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
    // The listing is asked before the test results, so an encoder the build lacks is Absent even
    // when no test has run. An unread listing decides nothing and leaves the answer to the
    // results.
    if (encoders && (encoders->empty() || !encoders->contains(encoder))) return {HwStatus::Absent{}};
    if (!hardware) return {HwStatus::NotChecked{}};
    for (const auto& [name, support] : *hardware) {
        if (name != encoder) continue;
        if (const auto* works = std::get_if<HwSupport::Works>(&support.value)) return {HwStatus::Works{works->ten_bit}};
        // The variant has just two alternatives, so what is not Works must be Fails and the get
        // finds it.
        return {HwStatus::Fails{std::get<HwSupport::Fails>(support.value).reason}};
    }
    // Tests were stored, but this encoder was not among them.
    return {HwStatus::Absent{}};
}
