/*
 * Checks how a list of frame variants is written to JSON and read back. Two helpers join the
 * framing converters to the JSON reader and writer, and the tests use them for a round trip, for
 * optional keys and for refused input. Reading gives either the whole list or one message with a
 * line and column. Limits on zoom and centre are not applied here, so odd values have to come back
 * as they were stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/framing/framing.hpp"
#include "base/json_reader.hpp"

namespace {

using framing::AspectRatio;
using framing::CropBox;
using framing::FrameVariant;

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

Result<std::vector<FrameVariant>, std::string> read(const std::string& text) {
    return json_reader::read(text, framing::frame_variants_from_json);
}

// A failed write is recorded as a test failure and gives an empty text, since a fatal assertion
// cannot be used in a function that returns a value.
std::string write(const std::vector<FrameVariant>& variants) {
    auto text = json_reader::write(framing::to_json(variants));
    EXPECT_TRUE(text.ok());
    return text.ok() ? text.value() : "";
}

TEST(FrameVariantsJson, RoundTrip) {
    auto list = framing::default_frame_variants();
    FrameVariant odd;
    odd.name = "Wide \xC3\xA9t\xC3\xA9 \"quoted\"";
    // The blanks have to survive, because trimming a tag belongs to its use and not to its
    // storage.
    odd.suffix = " w-1 ";
    odd.aspect = AspectRatio{4096, 1};
    odd.enabled = true;
    // These floats need all their digits. Together with the smallest denormal set further down
    // they show that the text form loses no bits.
    odd.crop = {0.4f, 0.333333343f, 0.9999999f};
    odd.trim_bars = true;
    list.push_back(odd);
    FrameVariant zero_aspect;
    zero_aspect.name = "zero";
    // Geometry treats an aspect with a zero part as absent, but storage must keep it. In the same
    // way height 0 must not turn into null.
    zero_aspect.aspect = AspectRatio{0, 9};
    zero_aspect.height = 0;
    list.push_back(zero_aspect);
    list[1].crop = {0.2f, 0.1f, std::numeric_limits<float>::denorm_min()};

    auto back = read(write(list));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), list);
    // An empty list must come back as an empty list and not as an error.
    EXPECT_EQ(read(write({})).value(), std::vector<FrameVariant>{});
}

TEST(FrameVariantsJson, WrittenInFieldOrderWithShortestFloats) {
    FrameVariant v = framing::default_frame_variants()[1];
    // Floats are written in the shortest form that reads back to the same float. Widened to double
    // first, 0.4f would appear as 0.4000000059604645.
    v.crop = {0.4f, 0.25f, 0.7f};
    EXPECT_EQ(json_reader::write(framing::to_json(v)).value(),
              "{\n"
              "  \"name\": \"16:9 YouTube\",\n"
              "  \"suffix\": \"16x9\",\n"
              "  \"aspect\": [\n"
              "    16,\n"
              "    9\n"
              "  ],\n"
              "  \"height\": 1080,\n"
              "  \"enabled\": false,\n"
              "  \"crop\": {\n"
              "    \"zoom\": 0.4,\n"
              "    \"cx\": 0.25,\n"
              "    \"cy\": 0.7\n"
              "  },\n"
              "  \"trim_bars\": false\n"
              "}");
    // A missing aspect or height is written as null and not left out. The indent of -1 puts
    // everything on one line, and whole floats keep their ".0".
    FrameVariant source = framing::default_frame_variants()[0];
    EXPECT_EQ(json_reader::write(framing::to_json(source), -1).value(),
              R"({"name":"Source","suffix":"","aspect":null,"height":null,"enabled":true,)"
              R"("crop":{"zoom":1.0,"cx":0.5,"cy":0.5},"trim_bars":false})");
}

// Name, suffix and the tick must match the fixed start of the object that the reading loop puts
// before each case.
FrameVariant expected(std::optional<AspectRatio> aspect, std::optional<std::uint32_t> height, CropBox crop = {},
                      bool trim_bars = false) {
    FrameVariant v;
    v.name = "n";
    v.suffix = "s";
    v.aspect = aspect;
    v.height = height;
    v.enabled = true;
    v.crop = crop;
    v.trim_bars = trim_bars;
    return v;
}

struct ReadCase {
    const char* label;
    std::string members;  // inside one variant object, after name, suffix and enabled
    FrameVariant variant;
};

TEST(FrameVariantsJson, OptionalKeysDefaultsAndSaturation) {
    // Integers too large for 32 bits are held at the largest value, even beyond 64 bits:
    // 99999999999 becomes 4294967295. Unknown keys are skipped at both levels and may repeat,
    // unlike known ones. A whole number is accepted for a float, so "cx": 0 reads as 0.0.
    const ReadCase cases[] = {
        {"only the required keys", "", expected(std::nullopt, std::nullopt)},
        {"null aspect and height", R"(, "aspect": null, "height": null)", expected(std::nullopt, std::nullopt)},
        {"aspect and height", R"(, "aspect": [4, 5], "height": 1350)", expected(AspectRatio{4, 5}, 1350)},
        {"crop and trim", R"(, "crop": {"zoom": 0.5, "cx": 0, "cy": 1, "extra": [1]}, "trim_bars": true)",
         expected(std::nullopt, std::nullopt, {0.5f, 0.0f, 1.0f}, true)},
        {"unknown keys, even repeated", R"(, "colour": 1, "colour": "red", "crop2": {"zoom": "x"})",
         expected(std::nullopt, std::nullopt)},
        {"huge height", R"(, "height": 99999999999)", expected(std::nullopt, u32_max)},
        {"height beyond 64 bits", R"(, "height": 123456789012345678901234567890)", expected(std::nullopt, u32_max)},
        {"huge aspect parts", R"(, "aspect": [18446744073709551615, 99999999999999999999999])",
         expected(AspectRatio{u32_max, u32_max}, std::nullopt)},
        {"zoom outside its range is kept for later limiting", R"(, "crop": {"zoom": 7, "cx": -3, "cy": 0.5})",
         expected(std::nullopt, std::nullopt, {7.0f, -3.0f, 0.5f})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The members are pasted in after the last fixed key, so each non-empty one has to begin
        // with a comma.
        auto list = read(R"([{"name": "n", "suffix": "s", "enabled": true)" + c.members + "}]");
        ASSERT_TRUE(list.ok()) << list.error();
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->front(), c.variant);
    }
}

struct RefusedCase {
    std::string text;
    std::string message;
};

TEST(FrameVariantsJson, RefusedDocumentsSayWhereAndWhy) {
    // A missing field is reported at the closing brace of its own object, where it is first
    // certain: column 76 is the end of the crop, not of the variant. A repeated key is reported at
    // its second opening quote, and a wrong value at its first character. Integers above the range
    // saturate, but -1 and the float 1e39 are refused. Null is accepted for aspect and height, yet
    // refused for crop and trim_bars, although those keys may be left out.
    const RefusedCase cases[] = {
        {R"([{"suffix": "", "enabled": true}])", "missing field `name` at line 1 column 32"},
        {"[{\"name\": \"a\",\n  \"enabled\": true\n}]", "missing field `suffix` at line 3 column 1"},
        {R"([{"name": "a", "suffix": ""}])", "missing field `enabled` at line 1 column 28"},
        {R"([{"name": "a", "name": "b", "suffix": "", "enabled": true}])", "duplicate field `name` at line 1 column 16"},
        {"[{\"name\": \"a\", \"suffix\": \"\", \"enabled\": true,\n \"height\": 1080, \"height\": 720}]",
         "duplicate field `height` at line 2 column 18"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "crop": {"zoom": 1, "cx": 0.5, "cx": 0.5, "cy": 0.5}}])",
         "duplicate field `cx` at line 1 column 78"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "crop": {"zoom": 1, "cx": 0.5}}])",
         "missing field `cy` at line 1 column 76"},
        {R"([{"name": "a", "suffix": "", "enabled": 1}])",
         "invalid type: integer `1`, expected a boolean at line 1 column 41"},
        {R"([{"name": 5, "suffix": "", "enabled": true}])",
         "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "height": "1080"}])",
         "invalid type: string \"1080\", expected u32 at line 1 column 57"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "height": -1}])",
         "invalid value: integer `-1`, expected u32 at line 1 column 57"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "height": 1080.5}])",
         "invalid type: floating point `1080.5`, expected u32 at line 1 column 57"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "aspect": [16]}])",
         "invalid length 1, expected a tuple of size 2 at line 1 column 57"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "aspect": "16:9"}])",
         "invalid type: string \"16:9\", expected a sequence at line 1 column 57"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "crop": null}])",
         "invalid type: null, expected struct CropBox at line 1 column 55"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "crop": {"zoom": 1e39, "cx": 0.5, "cy": 0.5}}])",
         "invalid value: floating point `1e39`, expected f32 at line 1 column 64"},
        {R"([{"name": "a", "suffix": "", "enabled": true, "trim_bars": null}])",
         "invalid type: null, expected a boolean at line 1 column 60"},
        {R"({"name": "a", "suffix": "", "enabled": true})", "invalid type: map, expected a sequence at line 1 column 1"},
        {R"([[]])", "invalid type: sequence, expected struct FrameVariant at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto list = read(c.text);
        // The error exists just for a failed read, so a list that was accepted stops the test
        // before the message is compared.
        ASSERT_FALSE(list.ok()) << c.text;
        EXPECT_EQ(list.error(), c.message) << c.text;
    }
}

}  // namespace
