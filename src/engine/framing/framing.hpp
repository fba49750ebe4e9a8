// Output frame sizes: each variant's crop of the picture, its output size,
// the crop and scale one export needs, its file name and its JSON form.
// Pure computation on values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace framing {

// A rectangle in source pixels.
struct PixelRect {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool operator==(const PixelSize&) const = default;
};

// Width part : height part. A zero part means no ratio.
struct AspectRatio {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool operator==(const AspectRatio&) const = default;
};

// The user's crop: zoom of the largest box of the variant's aspect that fits
// the picture (used limited to [0.2, 1]) and its centre as fractions of the
// picture region.
struct CropBox {
    float zoom = 1.0f;
    float cx = 0.5f;
    float cy = 0.5f;
    bool operator==(const CropBox&) const = default;
};

// What the geometry knows about the picture: the display size (after
// rotation) and the measured content rectangle inside black bars, if any.
struct PictureBounds {
    std::optional<PixelRect> bars;
    std::uint32_t src_w = 0;
    std::uint32_t src_h = 0;
};

// The crop and scale one export applies; never both absent.
struct FrameTransform {
    std::optional<PixelRect> crop;
    std::optional<PixelSize> scale;
    bool operator==(const FrameTransform&) const = default;
};

// The geometry of one export. Even, except that a source at most 1 pixel
// wide or high passes through unchanged.
struct OutputFrame {
    std::uint32_t crop_w = 0;
    std::uint32_t crop_h = 0;
    std::uint32_t crop_x = 0;
    std::uint32_t crop_y = 0;
    std::uint32_t out_w = 0;
    std::uint32_t out_h = 0;
    bool operator==(const OutputFrame&) const = default;

    // None when the decoded frame is exported as it is.
    std::optional<FrameTransform> transform(std::uint32_t src_w, std::uint32_t src_h) const;
};

struct FrameVariant {
    std::string name;
    std::string suffix;                  // file-name tag
    std::optional<AspectRatio> aspect;   // none: the picture's own
    std::optional<std::uint32_t> height; // none (or below 2): the crop's own size
    bool enabled = false;
    CropBox crop;
    bool trim_bars = false;              // work inside the black-bar content rectangle

    bool operator==(const FrameVariant&) const = default;

    PixelRect crop_px(const PictureBounds& bounds) const;
    // Limits zoom and centre so that the crop stays inside the picture region.
    void clamp_crop(const PictureBounds& bounds);
    PixelSize output_size(const PictureBounds& bounds) const;
    OutputFrame frame(const PictureBounds& bounds) const;
    // Sets an exact output size: aspect reduced by the common divisor, height h.
    void set_size(std::uint32_t w, std::uint32_t h);

    // Whether the preview offers a crop wireframe.
    bool framable(const PictureBounds& bounds) const;
    // Whether the export changes the picture's geometry (dropping an odd last
    // column or row alone does not count).
    bool reframes(const PictureBounds& bounds) const;
    bool upscales(const PictureBounds& bounds) const;

    // The output file name for a base file name: the trimmed tag goes before
    // the last extension. Characters a tag may not hold become "_", so the
    // name never leaves the output folder.
    std::string filename(std::string_view base_name) const;
    // A one-line text of the tag and the geometry, for output-name hashing.
    std::string signature(const PictureBounds& bounds) const;
    // Why the file-name tag can't be used, as a sentence; none when it can.
    std::optional<std::string> suffix_problem() const;
};

// A file-name tag (after trimming) may hold only ASCII letters, digits,
// "-" and "_"; an empty tag is fine.
bool valid_suffix(std::string_view suffix);

// "1080 px", or "Crop size" without a height.
std::string height_label(std::optional<std::uint32_t> height);

// Exactly one variant ticked, and it is the first one without an aspect.
bool sole_source_tick(const std::vector<FrameVariant>& variants);
// When nothing is ticked, ticks the first variant without an aspect; true
// when it changed the list.
bool tick_source_if_none(std::vector<FrameVariant>& variants);

std::vector<FrameVariant> default_frame_variants();

// ---- JSON form (the settings key "frame_variants") ----

// Keys in field order; floats in their shortest form.
nlohmann::ordered_json to_json(const CropBox& crop);
nlohmann::ordered_json to_json(const FrameVariant& variant);
nlohmann::ordered_json to_json(const std::vector<FrameVariant>& variants);

// Readers for json_reader: "name", "suffix" and "enabled" are required,
// "aspect" and "height" may be missing or null, a missing "crop" is the
// default crop and a missing "trim_bars" is false. Heights and aspect parts
// beyond 32 bits saturate.
CropBox crop_box_from_json(const json_reader::Value& value);
FrameVariant frame_variant_from_json(const json_reader::Value& value);
std::vector<FrameVariant> frame_variants_from_json(const json_reader::Value& value);

}  // namespace framing
