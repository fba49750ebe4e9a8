// ffprobe's JSON document read into the probe record and condensed into the
// source's facts. The record has no writer of its own, so its round trip goes
// through the reader's tree: what reads, written back, reads equal.
#include <filesystem>

#include "engine/media/probe.hpp"
#include "support/fuzz_support.hpp"
#include "support/round_trip.hpp"

namespace {

using media::ProbeOutput;
using media::ProbeStream;

bool same_tags(const std::optional<media::ProbeStreamTags>& a, const std::optional<media::ProbeStreamTags>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->language == b->language && a->title == b->title && a->language_upper == b->language_upper &&
           a->title_upper == b->title_upper && a->rotate == b->rotate;
}

bool same_stream(const ProbeStream& a, const ProbeStream& b) {
    return a.codec_type == b.codec_type && a.codec_name == b.codec_name && a.width == b.width && a.height == b.height &&
           a.r_frame_rate == b.r_frame_rate && a.avg_frame_rate == b.avg_frame_rate && a.start_time == b.start_time &&
           a.color_transfer == b.color_transfer && a.color_primaries == b.color_primaries && a.pix_fmt == b.pix_fmt &&
           a.channel_layout == b.channel_layout && a.sample_rate == b.sample_rate && same_tags(a.tags, b.tags) &&
           a.disposition.attached_pic == b.disposition.attached_pic && a.side_data_list == b.side_data_list;
}

bool same_output(const ProbeOutput& a, const ProbeOutput& b) {
    if (a.streams.size() != b.streams.size()) return false;
    for (std::size_t i = 0; i < a.streams.size(); ++i)
        if (!same_stream(a.streams[i], b.streams[i])) return false;
    return a.format.duration == b.format.duration && a.format.bit_rate == b.format.bit_rate &&
           a.format.start_time == b.format.start_time;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    auto record = ProbeOutput::read(bytes);
    if (!record) return 0;

    // The same document as a tree, written and read back into the record.
    auto tree = [](const json_reader::Value& v) { return v.to_json(); };
    auto document = json_reader::read(bytes, tree);
    if (!document) {
        // Only a number beyond a double, which the record skips, stops the tree.
        fuzz::require(document.error().find("a finite number") != std::string::npos,
                      "a record that reads is a JSON document", document.error());
        return 0;
    }
    auto written = json_reader::write(document.value());
    if (written) {
        auto again = ProbeOutput::read(written.value());
        fuzz::require(bool(again), "a written probe record reads back", again ? std::string_view{} : again.error());
        fuzz::require(same_output(record.value(), again.value()), "a written probe record reads back equal",
                      written.value());
    }

    // The facts are condensed from any record that reads. Their numbers are
    // taken as ffprobe printed them ("nan", "-25/1" and "inf" included).
    auto info = MediaInfo::from_probe("/media/clip.mp4", record.value());
    if (info)
        for (const auto& audio : info.value().audio_streams) (void)audio.label();
    return 0;
}
