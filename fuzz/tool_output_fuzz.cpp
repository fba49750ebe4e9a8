// A user-chosen program's answers to "-version", "-encoders", "-filters" and
// "-muxers" (the input cut at NUL bytes into those four outputs), read as the
// build check reads them, and the reports drawn from the result.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "engine/media/tools.hpp"
#include "support/fuzz_support.hpp"

namespace {

// The input is split and decoded into four texts: the first feeds the version and licence parsers,
// the other three go through listing with these required names. The results fill one ToolCheck,
// and its reports are drawn only after every field used here is set. Both tools get their version
// from the same first text.
const std::vector<std::string> encoders{"libx264", "aac", "libopus", "gif"};
const std::vector<std::string> filters{"scale", "drawtext", "loudnorm"};
const std::vector<std::string> muxers{"mp4", "matroska", "null"};

// Tries every byte offset, since a white space character may start anywhere and can take several
// bytes in UTF-8, as U+3000 does with three.
bool has_white_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (text::white_space_length(s, i) > 0) return true;
    return false;
}

bool one_line(std::string_view s) { return !s.empty() && s.find_first_of("\r\n") == std::string_view::npos; }

// Parses the output twice: parse_listing gives every name found, read_listing gives the same set
// or nothing when the listing is not believed. The empty optional is passed on to the caller and
// to missing_from, which must cope with both cases.
std::optional<NameSet> listing(const std::string& output, const std::vector<std::string>& required) {
    const NameSet all = media::parse_listing(output);
    for (const auto& name : all) {
        fuzz::require(!name.empty() && !has_white_space(name), "a listed name is one word", name);
        fuzz::require(output.find(name) != std::string::npos, "a listed name comes from the listing", name);
    }
    auto read = media::read_listing(output, required);
    if (read) {
        fuzz::require(*read == all, "a believed listing keeps every name");
        fuzz::require(std::any_of(required.begin(), required.end(), [&](const auto& n) { return read->contains(n); }),
                      "a believed listing knows a required name");
    }
    const auto missing = media::missing_from(read, required);
    for (const auto& name : missing)
        fuzz::require(std::find(required.begin(), required.end(), name) != required.end(), "only required names lack");
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    // What the program wrote, decoded as the query decodes it.
    std::vector<std::string> outputs;
    // The input "A", NUL, "B" gives two outputs, and the loop ends at the missing second NUL.
    // Bytes after a fourth NUL are ignored. When a NUL is the last byte, start equals the size,
    // which substr still accepts and returns as empty.
    for (std::size_t start = 0; outputs.size() < 4;) {
        const std::size_t nul = bytes.find('\0', start);
        outputs.push_back(text::decode_lossy(bytes.substr(start, nul == std::string_view::npos ? nul : nul - start)));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    // Shorter inputs are padded with empty texts, so the indices 0 to 3 below exist.
    outputs.resize(4);

    ToolCheck check;
    check.ffmpeg = media::parse_version(outputs[0]);
    check.ffprobe = media::parse_version(outputs[0]);
    // This holds for an empty output too. An unrecognised version has no known() value and skips
    // the checks that follow.
    fuzz::require(!check.ffmpeg.is_missing(), "a version output is never a missing tool");
    if (const auto* known = check.ffmpeg.known()) {
        fuzz::require(!known->text.empty() && !has_white_space(known->text), "a version is one word", known->text);
        const auto lines = text::split_lines(outputs[0]);
        fuzz::require(!lines.empty() && lines.front().find(known->text) != std::string_view::npos,
                      "the version comes from the first line", known->text);
    }
    if (check.ffmpeg.known()) {
        const std::string short_text = check.ffmpeg.short_text();
        fuzz::require(short_text.find_first_of("+-") == std::string::npos, "a short version has no build suffix",
                      short_text);
    }

    check.encoders = listing(outputs[1], encoders);
    check.filters = listing(outputs[2], filters);
    check.muxers = listing(outputs[3], muxers);
    check.missing_encoders = media::missing_from(check.encoders, encoders);
    check.missing_filters = media::missing_from(check.filters, filters);
    check.missing_muxers = media::missing_from(check.muxers, muxers);
    check.ffmpeg_licence = media::parse_licence(outputs[0]);

    (void)check.level();
    const std::string headline = check.headline();
    const std::string status = check.short_status();
    const std::string details = check.details();
    fuzz::require(one_line(headline), "the headline is one line", headline);
    // Unlike one_line, this lets a carriage return through. The details are not held to one line
    // at all, only to UTF-8.
    fuzz::require(!status.empty() && status.find('\n') == std::string::npos, "the short status is one line", status);
    for (const std::string* s : {&headline, &status, &details})
        fuzz::require(text::decode_lossy(*s) == *s, "a report is UTF-8", *s);
    for (const auto& line : check.missing_lines()) fuzz::require(one_line(line), "a missing line is one line", line);
    (void)check.not_answering();
    (void)check.lacks_encoder("libx264");
    (void)check.lacks_filter("drawtext");
    (void)check.lacks_muxer("mp4");
    return 0;
}
