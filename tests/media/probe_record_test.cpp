/*
 * Checks how ProbeOutput::read turns ffprobe's JSON text into records, and how exactly it words a
 * refusal. The reader is strict about fields it knows, in type, range and repetition, and passes
 * over the ones it does not know. Texts such as durations and sample rates stay texts at this
 * stage; turning them into numbers is left to MediaInfo::from_probe. Messages are compared in
 * full, with line and column, so a change in wording or position breaks these tests.
 */
#include "engine/media/probe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using media::ProbeOutput;

TEST(ProbeRecord, RefusesDocumentsThatDoNotFit) {
    struct Case {
        std::string document;
        std::string message;
    };
    // The column depends on the kind of error. A missing field is reported at the brace that
    // closes the object: {"format": {}} has 14 characters, hence column 14. A repeated field is
    // reported at the opening quote of its second key, and a wrong value at its first character.
    // "Invalid type" means the wrong kind of JSON value, as with 1920.0 for a whole number;
    // "invalid value" means an integer out of range: -1 and 4294967296 (2^32) for u32, 256 for u8.
    const Case cases[] = {
        {R"({"format": {}})", "missing field `streams` at line 1 column 14"},
        {R"({"streams": []})", "missing field `format` at line 1 column 15"},
        {R"({"streams": [], "format": {}, "streams": []})", "duplicate field `streams` at line 1 column 31"},
        {R"({"streams": [{"codec_type": "video", "codec_type": "audio"}], "format": {}})",
         "duplicate field `codec_type` at line 1 column 38"},
        {R"({"streams": [{"tags": {"title": "a", "title": "b"}}], "format": {}})",
         "duplicate field `title` at line 1 column 38"},
        {"[]", "invalid type: sequence, expected struct ProbeOutput at line 1 column 1"},
        {R"({"streams": {}, "format": {}})", "invalid type: map, expected a sequence at line 1 column 13"},
        {R"({"streams": [1], "format": {}})", "invalid type: integer `1`, expected struct ProbeStream at line 1 column 14"},
        {R"({"streams": [], "format": null})", "invalid type: null, expected struct ProbeFormat at line 1 column 27"},
        {R"({"streams": [{"disposition": null}], "format": {}})",
         "invalid type: null, expected struct ProbeDisposition at line 1 column 30"},
        {R"({"streams": [{"side_data_list": null}], "format": {}})",
         "invalid type: null, expected a sequence at line 1 column 33"},
        {R"({"streams": [{"tags": []}], "format": {}})",
         "invalid type: sequence, expected struct ProbeStreamTags at line 1 column 23"},
        {R"({"streams": [{"width": 1920.0}], "format": {}})",
         "invalid type: floating point `1920.0`, expected u32 at line 1 column 24"},
        {R"({"streams": [{"width": "1920"}], "format": {}})",
         "invalid type: string \"1920\", expected u32 at line 1 column 24"},
        {R"({"streams": [{"height": -1}], "format": {}})", "invalid value: integer `-1`, expected u32 at line 1 column 25"},
        {R"({"streams": [{"height": 4294967296}], "format": {}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 25"},
        {R"({"streams": [{"sample_rate": 48000}], "format": {}})",
         "invalid type: integer `48000`, expected a string at line 1 column 30"},
        {R"({"streams": [{"disposition": {"attached_pic": 256}}], "format": {}})",
         "invalid value: integer `256`, expected u8 at line 1 column 47"},
        {R"({"streams": [{"tags": {"rotate": 90}}], "format": {}})",
         "invalid type: integer `90`, expected a string at line 1 column 34"},
        {R"({"streams": [], "format": {"duration": 3.0}})",
         "invalid type: floating point `3.0`, expected a string at line 1 column 40"},
        {R"({"streams": [], "format": {}} {})",
         "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 31"},
        {"{}\n", "missing field `streams` at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto result = ProbeOutput::read(c.document);
        ASSERT_FALSE(result.ok()) << c.document;
        EXPECT_EQ(result.error(), c.message) << c.document;
    }
}

// Both top-level fields must be present but may be empty, and nothing inside a stream is required.
TEST(ProbeRecord, EmptyStreamsAndBareStream) {
    auto empty = ProbeOutput::read(R"({"streams": [], "format": {}})");
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty->streams.empty());
    EXPECT_FALSE(empty->format.duration);

    // A null duration reads like a missing one. That holds for the optional fields only: a null
    // format, disposition or side_data_list is refused in the table above.
    auto bare = ProbeOutput::read(R"({"streams": [{}], "format": {"duration": null}})");
    ASSERT_TRUE(bare.ok()) << bare.error();
    ASSERT_EQ(bare->streams.size(), 1u);
    const auto& s = bare->streams[0];
    EXPECT_FALSE(s.codec_type || s.codec_name || s.width || s.height || s.r_frame_rate || s.avg_frame_rate ||
                 s.start_time || s.color_transfer || s.color_primaries || s.pix_fmt || s.channel_layout ||
                 s.sample_rate || s.tags);
    // A missing disposition gives 0, so such a stream does not count as cover art.
    EXPECT_EQ(s.disposition.attached_pic, 0);
    EXPECT_TRUE(s.side_data_list.empty());
    EXPECT_FALSE(bare->format.duration);
}

TEST(ProbeRecord, ReadsValuesAndSkipsTheRest) {
    // Mixes known fields with unknown ones such as index, extradata and handler_name, which are
    // skipped whatever their value, nested objects and null included.
    auto out = ProbeOutput::read(R"({
        "streams": [
            {"index": 0, "codec_type": "video", "codec_name": "h264", "width": 1920, "height": null,
             "r_frame_rate": "30000/1001", "sample_rate": "48000", "extradata": {"x": [1, 2.5, null, true]},
             "disposition": {"default": 1, "attached_pic": 2},
             "tags": {"language": "eng", "Language": "fra", "TITLE": "Upper", "rotate": "90", "encoder": null,
                      "handler_name": "VideoHandler"},
             "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}, 3, "x"]},
            {"codec_type": "audio", "tags": null, "side_data_list": []}
        ],
        "format": {"filename": "a.mp4", "nb_streams": 2, "duration": "3.000000", "bit_rate": "1234567",
                   "start_time": "0.000000", "tags": {"major_brand": "isom"}}
    })");
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_EQ(out->streams.size(), 2u);
    const auto& v = out->streams[0];
    EXPECT_EQ(v.codec_type, "video");
    EXPECT_EQ(v.codec_name, "h264");
    EXPECT_EQ(v.width, 1920u);
    EXPECT_FALSE(v.height);
    EXPECT_EQ(v.r_frame_rate, "30000/1001");
    EXPECT_EQ(v.sample_rate, "48000");
    EXPECT_EQ(v.disposition.attached_pic, 2);
    ASSERT_TRUE(v.tags);
    EXPECT_EQ(v.tags->language, "eng");
    // Tag keys are matched with their case: "Language" is neither the lower-case key nor the
    // upper-case one, so it is skipped and is no duplicate of "language".
    EXPECT_FALSE(v.tags->language_upper);
    // "TITLE" fills only title_upper. Choosing between the two spellings happens later, when the
    // MediaInfo is made.
    EXPECT_FALSE(v.tags->title);
    EXPECT_EQ(v.tags->title_upper, "Upper");
    EXPECT_EQ(v.tags->rotate, "90");
    // Side data entries are kept as raw JSON, including those that are no objects, so code that
    // looks for a rotation must check each entry's type first.
    ASSERT_EQ(v.side_data_list.size(), 3u);
    EXPECT_EQ(v.side_data_list[0]["rotation"], -90);
    EXPECT_EQ(v.side_data_list[2], "x");
    // Null tags read as no tags at all.
    EXPECT_FALSE(out->streams[1].tags);
    EXPECT_EQ(out->format.duration, "3.000000");
    EXPECT_EQ(out->format.bit_rate, "1234567");
    EXPECT_EQ(out->format.start_time, "0.000000");
}

}  // namespace
