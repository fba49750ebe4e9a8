/*
 * Checks how stream and container values become a MediaInfo, without starting ffprobe. Tests take
 * a plain video stream, change the fields they are about, put it in a ProbeOutput and pass that
 * through MediaInfo::from_probe; one table starts from JSON text and so covers ProbeOutput::read
 * as well. Numbers arrive as optional text, and text that gives no usable number ends as 0 or an
 * empty value rather than as an error. The failure tested here is the lack of a usable video
 * stream.
 */
#include "engine/media/probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using media::ProbeOutput;
using media::ProbeStream;

using Text = std::optional<std::string>;

// Width and height differ so that a swapped display size shows up in the rotation test.
ProbeStream video_stream() {
    ProbeStream s;
    s.codec_type = "video";
    s.codec_name = "h264";
    s.width = 1920;
    s.height = 1080;
    s.r_frame_rate = "25/1";
    return s;
}

ProbeStream audio_stream(Text codec) {
    ProbeStream s;
    s.codec_type = "audio";
    s.codec_name = std::move(codec);
    return s;
}

// A failed conversion is recorded by EXPECT and a default MediaInfo is returned, so value() is not
// called on an error and the caller's table loop goes on to its next case.
MediaInfo facts(const ProbeOutput& output, const std::filesystem::path& path = "/media/clip.mp4") {
    auto info = MediaInfo::from_probe(path, output);
    EXPECT_TRUE(info.ok()) << info.error();
    return info.ok() ? info.value() : MediaInfo{};
}

MediaInfo facts_of_video(const ProbeStream& video) {
    ProbeOutput out;
    out.streams.push_back(video);
    return facts(out);
}

TEST(ProbeFacts, RateTexts) {
    struct Case {
        Text text;
        double rate;
    };
    // An unreadable numerator gives 0, but an unreadable denominator counts as 1, so "50/x" is 50.
    // "1/2/3" splits at the first slash, "2/3" is no number, and the result is 1 rather than 0.5.
    // The quotient is checked too: 1e308/1e-308 overflows to infinity and becomes 0, while the
    // tiny but finite 1e-320 is kept.
    const Case cases[] = {
        {"30000/1001", 30000.0 / 1001.0}, {"25/1", 25}, {"0/0", 0}, {"25", 25}, {"x/2", 0}, {"50/x", 50},
        {std::nullopt, 0}, {"", 0}, {" 25/1", 0}, {"25/ 1", 25}, {"1/2", 0.5}, {"2.5e1/1", 25}, {"1/2/3", 1},
        // Not a rate anyone can play at: unknown.
        {"-25/1", 0}, {"25/-1", 0}, {"-25", 0}, {"nan", 0}, {"NaN/1", 0}, {"inf", 0}, {"-inf", 0}, {"inf/1", 0},
        {"inf/inf", 0}, {"1/0", 0}, {"1e308/1e-308", 0}, {"1e-320/1", 1e-320},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(media::parse_rate(c.text), c.rate) << c.text.value_or("(none)");
}

TEST(ProbeFacts, FrameRateRule) {
    struct Case {
        Text r;
        Text avg;
        double fps;
    };
    // The average replaces r_frame_rate only when the latter is above 210 and the average is
    // positive and below 70. So 211 with 69.9 gives 69.9, but 210 with 30 stays 210 and 1000 with
    // 70 stays 1000. Without r_frame_rate the result is 0, even when an average is there.
    const Case cases[] = {
        {"1000/1", "25/1", 25},   {"240/1", "60/1", 60},      {"120/1", "24/1", 120}, {"1000/1", "70/1", 1000},
        {"90000/1", "0/0", 90000}, {std::nullopt, "25/1", 0}, {"211/1", "69.9", 69.9}, {"210/1", "30/1", 210},
        {"1000/1", "-5/1", 1000},
    };
    for (const auto& c : cases) {
        auto v = video_stream();
        v.r_frame_rate = c.r;
        v.avg_frame_rate = c.avg;
        EXPECT_DOUBLE_EQ(facts_of_video(v).fps, c.fps) << c.r.value_or("(none)") << " " << c.avg.value_or("(none)");
    }
}

// The whole way from ffprobe's text: numbers ffprobe could not know are unknown.
TEST(ProbeFacts, NonFiniteOrNegativeNumbersReadAsUnknown) {
    struct Case {
        const char* json;
        double fps;
        double duration;
    };
    // In the third case the average of 25 does not stand in for an infinite r_frame_rate: that
    // rate has already become 0, which is not above the limit for using the average.
    const Case cases[] = {
        {R"({"streams":[{"codec_type":"video","r_frame_rate":"nan"}],"format":{"duration":"inf"}})", 0, 0},
        {R"({"streams":[{"codec_type":"video","r_frame_rate":"-25/1"}],"format":{"duration":"-3.5"}})", 0, 0},
        {R"({"streams":[{"codec_type":"video","r_frame_rate":"inf/1","avg_frame_rate":"25/1"}],"format":{"duration":"NaN"}})", 0,
         0},
        {R"({"streams":[{"codec_type":"video","r_frame_rate":"1000/1","avg_frame_rate":"-inf"}],"format":{"duration":"2"}})",
         1000, 2},
        {R"({"streams":[{"codec_type":"video","r_frame_rate":"25/1"}],"format":{"duration":"4.5"}})", 25, 4.5},
    };
    for (const auto& c : cases) {
        auto output = ProbeOutput::read(c.json);
        ASSERT_TRUE(output.ok()) << c.json << ": " << output.error();
        auto info = facts(output.value());
        EXPECT_DOUBLE_EQ(info.fps, c.fps) << c.json;
        EXPECT_DOUBLE_EQ(info.duration, c.duration) << c.json;
    }
}

TEST(ProbeFacts, RotationTurnsTheDisplaySize) {
    struct Case {
        const char* side_data;  // JSON array
        Text rotate_tag;
        bool swapped;
        std::uint32_t rotation;  // whole degrees, 0 to 359
    };
    // The angle is rounded to whole degrees and brought into 0 to 359 before the size is decided:
    // -90 becomes 270, 450 becomes 90, and 89.5 becomes 90 and swaps, while 89 does not. Width and
    // height swap only at 90 and 270. A numeric side data rotation wins even when it is 0; entries
    // that are no objects or hold no numeric rotation are passed over. The tag may have blanks
    // around its number.
    const Case cases[] = {
        {R"([{"rotation": -90}])", std::nullopt, true, 270},
        {R"([{"rotation": 90}])", std::nullopt, true, 90},
        {R"([{"rotation": 270}])", std::nullopt, true, 270},
        {R"([{"rotation": -270}])", std::nullopt, true, 90},
        {R"([{"rotation": 180}])", std::nullopt, false, 180},
        {R"([{"rotation": 0}])", "90", false, 0},  // side data wins over the tag
        {R"([{"rotation": 89.5}])", std::nullopt, true, 90},
        {R"([{"rotation": 89}])", std::nullopt, false, 89},
        {R"([{"rotation": 450}])", std::nullopt, true, 90},
        {R"([{"rotation": -360}])", std::nullopt, false, 0},
        {R"([{"rotation": "90"}])", "90", true, 90},  // a text rotation is passed over, the tag is used
        {R"([3, {"side_data_type": "x"}, {"rotation": null}, {"rotation": 90}])", std::nullopt, true, 90},
        {"[]", " -90\t", true, 270},
        {"[]", "abc", false, 0},
        {"[]", "180", false, 180},
        {"[]", "inf", false, 0},
        {"[]", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        auto v = video_stream();
        for (const auto& e : nlohmann::json::parse(c.side_data)) v.side_data_list.push_back(e);
        // Tags are optional as a whole, so they must be created before rotate is set; without a
        // tag text the stream is left with no tags at all.
        if (c.rotate_tag) {
            v.tags.emplace();
            v.tags->rotate = c.rotate_tag;
        }
        auto info = facts_of_video(v);
        EXPECT_EQ(info.width, c.swapped ? 1080u : 1920u) << c.side_data << " " << c.rotate_tag.value_or("(none)");
        EXPECT_EQ(info.height, c.swapped ? 1920u : 1080u) << c.side_data << " " << c.rotate_tag.value_or("(none)");
        EXPECT_EQ(info.rotation, c.rotation) << c.side_data << " " << c.rotate_tag.value_or("(none)");
    }
}

TEST(ProbeFacts, ContainerValuesAndStartDelay) {
    struct Case {
        Text duration;
        Text bit_rate;
        Text video_start;
        Text container_start;
        double expected_duration;
        std::uint64_t kbps;
        double delay;
    };
    // The bit rate is cut down to whole kilobits, so 1234567 gives 1234 and 999 gives 0. The delay
    // is the video start minus the container start, 1.5 - 1.0 = 0.5, and is 0 when negative, not
    // finite or missing either side. Two finite starts can still overflow: 1e308 - -1e308 is
    // infinite and gives 0. 18446744073709551615 is the largest 64-bit value; one more no longer
    // reads and gives 0. One leading plus is accepted, two are not, and a leading blank makes a
    // duration unreadable.
    const Case cases[] = {
        {"3.000000", "1234567", "1.5", "1.0", 3, 1234, 0.5},
        {"N/A", "999", "0.9", "1.0", 0, 0, 0},
        {std::nullopt, "+5000", "1.5", std::nullopt, 0, 5, 0},
        {"-2", "-5000", std::nullopt, "0", 0, 0, 0},
        {"inf", "1000", "inf", "0", 0, 1, 0},
        {"-inf", "1000", "1", "-inf", 0, 1, 0},
        {"nan", "1000", "inf", "inf", 0, 1, 0},
        {"1e400", "1000", "1e308", "-1e308", 0, 1, 0},
        {"1e1", "N/A", "nan", "0", 10, 0, 0},
        {" 3", "", "N/A", "0", 0, 0, 0},
        {"3", "18446744073709551615", "0.500000", "0.000000", 3, 18446744073709551, 0.5},
        {"3", "18446744073709551616", "2", "1", 3, 0, 1},
        {"3", "++5000", "2", "1", 3, 0, 1},
    };
    for (const auto& c : cases) {
        auto v = video_stream();
        v.start_time = c.video_start;
        ProbeOutput out;
        out.streams.push_back(v);
        out.format.duration = c.duration;
        out.format.bit_rate = c.bit_rate;
        out.format.start_time = c.container_start;
        auto info = facts(out);
        EXPECT_DOUBLE_EQ(info.duration, c.expected_duration) << c.duration.value_or("(none)");
        EXPECT_EQ(info.bitrate_kbps, c.kbps) << c.bit_rate.value_or("(none)");
        EXPECT_DOUBLE_EQ(info.start_delay, c.delay) << c.video_start.value_or("(none)");
    }
}

TEST(ProbeFacts, HdrLabelAndBitDepth) {
    struct Case {
        Text transfer;
        Text pix_fmt;
        Text label;
        bool deep;
    };
    // The label depends on the exact, case-sensitive transfer name, and the bit depth on the pixel
    // format alone. So SMPTE2084 gets no label though its format is deep, and smpte428 gets one
    // with an 8-bit format.
    const Case cases[] = {
        {"smpte2084", "yuv420p10le", "HDR10 (PQ / SMPTE ST 2084)", true},
        {"arib-std-b67", "p010le", "HLG (Hybrid Log-Gamma)", true},
        {"smpte428", "yuv420p", "SMPTE 428 (DCDM)", false},
        {"SMPTE2084", "yuv444p12", std::nullopt, true},
        {"bt709", std::nullopt, std::nullopt, false},
        {std::nullopt, "nv12", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto v = video_stream();
        v.color_transfer = c.transfer;
        // Set in each case, including those without a label, to show that these primaries alone do
        // not make a video HDR.
        v.color_primaries = "bt2020";
        v.pix_fmt = c.pix_fmt;
        auto info = facts_of_video(v);
        EXPECT_EQ(info.hdr_label, c.label) << c.transfer.value_or("(none)");
        EXPECT_EQ(info.is_hdr, c.label.has_value());
        EXPECT_EQ(info.color_transfer, c.transfer);
        EXPECT_EQ(info.color_primaries, "bt2020");
        EXPECT_EQ(info.pix_fmt, c.pix_fmt);
        EXPECT_EQ(info.high_bit_depth(), c.deep) << c.pix_fmt.value_or("(none)");
    }
}

TEST(ProbeFacts, VideoStreamPastCoverArtAndAudioOrdinals) {
    ProbeOutput out;
    auto cover = video_stream();
    cover.codec_name = "mjpeg";
    // A value other than 0 or 1 still marks the stream as cover art.
    cover.disposition.attached_pic = 2;
    ProbeStream subtitle;
    subtitle.codec_type = "subtitle";
    auto first_audio = audio_stream(std::nullopt);
    first_audio.tags.emplace();
    first_audio.tags->language = "und";
    first_audio.tags->title_upper = "Upper";
    auto second_audio = audio_stream("aac");
    second_audio.tags.emplace();
    second_audio.tags->language = "eng";
    second_audio.tags->title = "Commentary";
    second_audio.tags->language_upper = "deu";
    second_audio.tags->title_upper = "Other";
    second_audio.channel_layout = "stereo";
    second_audio.sample_rate = "+48000";
    auto third_audio = audio_stream("flac");
    // One more than a 32-bit unsigned number can hold, so the sample rate ends up empty instead of
    // wrapping to 0.
    third_audio.sample_rate = "4294967296";
    auto real = video_stream();
    real.codec_name = "hevc";
    ProbeStream untyped;
    // The order matters: cover art comes before the real video, a second real video comes last and
    // must not be chosen, and other streams stand between the audio streams, so an audio index
    // taken from the list position would be wrong.
    out.streams = {untyped, first_audio, cover, subtitle, real, second_audio, third_audio, video_stream()};

    auto info = facts(out);
    EXPECT_EQ(info.video_codec, "hevc");
    EXPECT_FALSE(info.audio_codec);  // the first audio stream has no codec name
    ASSERT_EQ(info.audio_streams.size(), 3u);
    const auto& a = info.audio_streams;
    EXPECT_EQ(a[0].index, 0u);
    EXPECT_EQ(a[0].codec, "");
    // The language "und" is kept in the field but left out of the label below.
    EXPECT_EQ(a[0].language, "und");
    EXPECT_EQ(a[0].title, "Upper");
    EXPECT_EQ(a[1].index, 1u);
    EXPECT_EQ(a[1].language, "eng");
    EXPECT_EQ(a[1].title, "Commentary");
    EXPECT_EQ(a[1].sample_rate, 48000u);
    EXPECT_EQ(a[2].index, 2u);
    EXPECT_FALSE(a[2].sample_rate);
    // An empty codec name still adds its part, hence the separator at the end.
    EXPECT_EQ(a[0].label(), "Track 0 \u00B7 Upper \u00B7 ");
    EXPECT_EQ(a[1].label(), "Track 1 \u00B7 Commentary \u00B7 eng \u00B7 stereo \u00B7 aac");
    EXPECT_EQ(a[2].label(), "Track 2 \u00B7 flac");

    // Emptying the source afterwards shows that the clone holds its own list of audio streams.
    auto copy = info.clone();
    info.audio_streams.clear();
    EXPECT_EQ(copy.audio_streams.size(), 3u);
}

TEST(ProbeFacts, NoRealVideoStream) {
    ProbeOutput out;
    auto cover = video_stream();
    cover.disposition.attached_pic = 1;
    // The stream type is compared with its case, so "Video" is not a video stream.
    ProbeStream upper_case;
    upper_case.codec_type = "Video";
    out.streams = {audio_stream("mp3"), cover, upper_case};
    auto info = MediaInfo::from_probe("/a/song.mp3", out);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(), "No video stream found");
    EXPECT_EQ(MediaInfo::from_probe("/a/empty.mp4", ProbeOutput{}).error(), "No video stream found");
}

TEST(ProbeFacts, FileNameAndPath) {
    struct Case {
        std::filesystem::path path;
        std::string name;
    };
    // A trailing slash is ignored and the folder's name is used. Paths that end in no real name
    // (the root, "..", an empty path) and names that are not valid UTF-8 give "unknown". The path
    // itself is stored unchanged in each case.
    const Case cases[] = {
        {"/media/clip.mp4", "clip.mp4"},
        {"clip.mp4", "clip.mp4"},
        {"/media/folder/", "folder"},
        {"/", "unknown"},
        {"/media/..", "unknown"},
        {"", "unknown"},
        {"/media/bad\xff.mp4", "unknown"},
        {"/Vid\u00e9os/Stra\u00dfe clip.mp4", "Stra\u00dfe clip.mp4"},
    };
    for (const auto& c : cases) {
        ProbeOutput out;
        out.streams.push_back(video_stream());
        auto info = facts(out, c.path);
        EXPECT_EQ(info.file_name, c.name) << c.path;
        EXPECT_EQ(info.path, c.path);
    }
}

}  // namespace
