/*
 * Works out which rectangle of the source each frame variant shows and at what size it is written,
 * and converts variants to and from JSON. crop_px is the core: it takes the region left after
 * trimming bars, fits the largest box of the wanted ratio into it, shrinks that by the zoom and
 * places it around the centre. output_size picks the written size, and frame joins the two;
 * reframes, upscales and signature all ask frame, so they agree with one another.
 */
#include "engine/framing/framing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "base/text.hpp"

namespace framing {

namespace {

constexpr std::uint32_t max_set_side = 16384;
// The zoom multiplies the sides of the fitted box, so 1 is the largest box that fits and 0.2 a
// fifth of its width and height.
constexpr float min_zoom = 0.2f;
constexpr float max_zoom = 1.0f;

// The part of the source a variant works in.
struct Region {
    std::uint32_t w, h, ox, oy;
};

Region region_of(const FrameVariant& v, const PictureBounds& b) {
    // trim_bars has no effect until bars are known; then the whole source is the region, with no
    // offset.
    if (v.trim_bars && b.bars) return {b.bars->w, b.bars->h, b.bars->x, b.bars->y};
    return {b.src_w, b.src_h, 0, 0};
}

// An aspect with a zero side is ignored in favour of the region's own ratio, and an empty region
// falls back to 16:9, so no division by zero can happen.
double ratio_of(const FrameVariant& v, const Region& r) {
    if (v.aspect && v.aspect->w != 0 && v.aspect->h != 0)
        return static_cast<double>(v.aspect->w) / static_cast<double>(v.aspect->h);
    if (r.w != 0 && r.h != 0) return static_cast<double>(r.w) / static_cast<double>(r.h);
    return 16.0 / 9.0;
}

float limited_zoom(float zoom) {
    // std::clamp would pass NaN through, so it is turned into full size first.
    if (std::isnan(zoom)) return max_zoom;
    return std::clamp(zoom, min_zoom, max_zoom);
}

// Rounded half away from zero, then saturated into 0..4294967295.
std::uint32_t round_to_u32(double v) { return numeric::saturate<std::uint32_t>(std::round(v)); }

// Clears the lowest bit, rounding down: 405 becomes 404.
constexpr std::uint32_t even(std::uint32_t v) { return v & ~std::uint32_t{1}; }

std::uint32_t crop_side(double box_side, double zoom, std::uint32_t limit) {
    std::uint32_t side = round_to_u32(box_side * zoom);
    // Keeps the side from ending up as 0. The limit is at least 2 in both calls, so the result is
    // an even number from 2 up to the limit.
    if (side < 3) side = 2;
    side = std::min(side, limit);
    return even(side);
}

std::uint32_t crop_offset(float centre, std::uint32_t padded, std::uint32_t region, std::uint32_t side,
                          std::uint32_t origin) {
    std::uint32_t at = round_to_u32(static_cast<double>(centre) * padded - side * 0.5);
    // A region under 2 pixels is smaller than the smallest box; the subtraction would then wrap
    // around.
    at = region < side ? 0 : std::min(at, region - side);
    at = even(at);
    // The region's origin is added after the rounding, in 64 bits so that the sum stops at the
    // 32-bit limit.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{at} + origin, std::numeric_limits<std::uint32_t>::max()));
}

// Limits the centre so that the box stays inside the region. Side 608 in 1920 has a half of about
// 0.158, so the centre may run from 0.158 to 0.842.
float clamped_centre(float centre, std::uint32_t side, std::uint32_t region) {
    float extent = region == 0 ? 1.0f : static_cast<float>(region);
    float half = static_cast<float>(side) / extent * 0.5f;
    // Holding both ends at 0.5 keeps lo <= hi even when the box is wider than the region; the
    // centre is then fixed in the middle.
    float lo = std::min(half, 0.5f);
    float hi = std::max(1.0f - half, 0.5f);
    if (std::isnan(centre)) return std::clamp(0.5f, lo, hi);
    return std::min(std::max(centre, lo), hi);
}

bool tag_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Every character a tag may not hold becomes one "_" (UTF-8 continuation
// bytes are dropped so a multi-byte character counts once).
std::string safe_tag(std::string_view tag) {
    // For example, "16×9" becomes "16_9", although the sign takes two bytes.
    std::string out;
    out.reserve(tag.size());
    for (char c : tag) {
        if (tag_char(c)) {
            out += c;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out += '_';
        }
    }
    return out;
}

}  // namespace

std::optional<FrameTransform> OutputFrame::transform(std::uint32_t src_w, std::uint32_t src_h) const {
    bool needs_crop = crop_w != src_w || crop_h != src_h || crop_x != 0 || crop_y != 0;
    // Scaling is compared with the crop, not with the source, because it acts on the cropped
    // picture.
    bool needs_scale = out_w != crop_w || out_h != crop_h;
    if (!needs_crop && !needs_scale) return std::nullopt;
    FrameTransform t;
    if (needs_crop) t.crop = PixelRect{crop_w, crop_h, crop_x, crop_y};
    if (needs_scale) t.scale = PixelSize{out_w, out_h};
    return t;
}

PixelRect FrameVariant::crop_px(const PictureBounds& bounds) const {
    Region r = region_of(*this, bounds);
    double ar = ratio_of(*this, r);
    double zoom = limited_zoom(crop.zoom);
    // At least 2, so that the ratio below never divides by zero and the smallest box fits.
    std::uint32_t padded_w = std::max<std::uint32_t>(r.w, 2);
    std::uint32_t padded_h = std::max<std::uint32_t>(r.h, 2);
    double wc = padded_w;
    double hc = padded_h;

    double box_w, box_h;
    // A ratio wider than the region takes the full width, a narrower one the full height. 16:9 in
    // 1440x1080 gives 1440x810; 9:16 in 1920x1080 gives 607.5x1080, which crop_side rounds to
    // 608x1080.
    if (ar >= wc / hc) {
        box_w = wc;
        box_h = wc / ar;
    } else {
        box_w = ar * hc;
        box_h = hc;
    }

    PixelRect out;
    out.w = crop_side(box_w, zoom, padded_w);
    out.h = crop_side(box_h, zoom, padded_h);
    out.x = crop_offset(crop.cx, padded_w, r.w, out.w, r.ox);
    out.y = crop_offset(crop.cy, padded_h, r.h, out.h, r.oy);
    return out;
}

void FrameVariant::clamp_crop(const PictureBounds& bounds) {
    // The zoom comes first because the size of the box depends on it. The box's size doesn't
    // depend on the centre, so crop_px may be called before the centre is limited.
    crop.zoom = limited_zoom(crop.zoom);
    PixelRect px = crop_px(bounds);
    Region r = region_of(*this, bounds);
    crop.cx = clamped_centre(crop.cx, px.w, r.w);
    crop.cy = clamped_centre(crop.cy, px.h, r.h);
}

PixelSize FrameVariant::output_size(const PictureBounds& bounds) const {
    // A set height fixes the output whatever the zoom: 1080 at 9:16 gives 607.5, rounded to 608. A
    // missing height, or one below 2, means the crop is written at its own size.
    if (height && *height >= 2) {
        double ar = ratio_of(*this, region_of(*this, bounds));
        std::uint32_t out_h = even(*height);
        std::uint32_t out_w = round_to_u32(static_cast<double>(out_h) * ar);
        if (out_w < 3) out_w = 2;
        return {even(out_w), out_h};
    }
    PixelRect c = crop_px(bounds);
    return {c.w, c.h};
}

OutputFrame FrameVariant::frame(const PictureBounds& bounds) const {
    // A source with a side under 2 pixels can't hold an even box, so it passes through unchanged.
    if (bounds.src_w < 2 || bounds.src_h < 2)
        return {bounds.src_w, bounds.src_h, 0, 0, bounds.src_w, bounds.src_h};
    PixelRect c = crop_px(bounds);
    PixelSize o = output_size(bounds);
    return {c.w, c.h, c.x, c.y, o.w, o.h};
}

// Stores the size as reduced ratio and height: 1921x1081 becomes 1920x1080, then 16:9 with height
// 1080, from which output_size gets 1920 again. Both sides are at least 2, so the divisor is never
// 0.
void FrameVariant::set_size(std::uint32_t w, std::uint32_t h) {
    auto fit = [](std::uint32_t v) { return even(std::min(std::max<std::uint32_t>(v, 2), max_set_side)); };
    w = fit(w);
    h = fit(h);
    std::uint32_t g = std::gcd(w, h);
    aspect = AspectRatio{w / g, h / g};
    height = h;
}

// Without an aspect, the answer is true only if zoom or trimmed bars make the crop smaller than
// the source rounded down to even sides. The full crop of a 1919-pixel width is 1918 and doesn't
// count.
bool FrameVariant::framable(const PictureBounds& bounds) const {
    if (aspect) return true;
    PixelRect c = crop_px(bounds);
    return c.w < std::max<std::uint32_t>(even(bounds.src_w), 2) ||
           c.h < std::max<std::uint32_t>(even(bounds.src_h), 2);
}

bool FrameVariant::reframes(const PictureBounds& bounds) const {
    OutputFrame f = frame(bounds);
    // Losing one pixel to even rounding isn't a change: a source side of 1081 with a crop side of
    // 1080 counts as the same.
    auto changed = [](std::uint32_t crop_side, std::uint32_t src_side) {
        return crop_side != src_side && (crop_side != even(src_side) || src_side < 2);
    };
    return changed(f.crop_w, bounds.src_w) || changed(f.crop_h, bounds.src_h) || f.crop_x != 0 ||
           f.crop_y != 0 || f.out_w != f.crop_w || f.out_h != f.crop_h;
}

bool FrameVariant::upscales(const PictureBounds& bounds) const {
    // From the frame, so that a source passed through unchanged never upscales.
    OutputFrame f = frame(bounds);
    return f.out_h > f.crop_h;
}

// Puts the tag before the last dot: "clip.mp4" with "9x16" becomes "clip_9x16.mp4". A dot at the
// very start doesn't begin an extension, so ".clip" becomes ".clip_9x16".
std::string FrameVariant::filename(std::string_view base_name) const {
    std::string_view trimmed = text::trim(suffix);
    if (trimmed.empty()) return std::string(base_name);
    std::string tag = safe_tag(trimmed);
    auto dot = base_name.rfind('.');
    if (dot != std::string_view::npos && dot != 0)
        return fmt::format("{}_{}.{}", base_name.substr(0, dot), tag, base_name.substr(dot + 1));
    return fmt::format("{}_{}", base_name, tag);
}

// Holds the tag and the whole geometry, as in "|9x16:608x1080+656+0>1080x1920". The name and the
// enabled flag are left out, so changing them leaves the signature as it was.
std::string FrameVariant::signature(const PictureBounds& bounds) const {
    OutputFrame f = frame(bounds);
    return fmt::format("|{}:{}x{}+{}+{}>{}x{}", suffix, f.crop_w, f.crop_h, f.crop_x, f.crop_y, f.out_w, f.out_h);
}

bool valid_suffix(std::string_view suffix) {
    std::string_view trimmed = text::trim(suffix);
    // An empty tag is valid; filename then returns the base name as it is.
    return std::all_of(trimmed.begin(), trimmed.end(), tag_char);
}

std::optional<std::string> FrameVariant::suffix_problem() const {
    if (valid_suffix(suffix)) return std::nullopt;
    return fmt::format(
        "Frame size \"{}\": the file-name tag \"{}\" may hold only the letters a–z and A–Z, digits, \"-\" and \"_\".",
        name, text::trim(suffix));
}

std::string height_label(std::optional<std::uint32_t> height) {
    if (height) return fmt::format("{} px", *height);
    return "Crop size";
}

namespace {

// A variant without an aspect counts as the source one. The pointer leads into the vector and is
// valid only while that isn't resized.
const FrameVariant* first_source(const std::vector<FrameVariant>& variants) {
    auto it = std::find_if(variants.begin(), variants.end(), [](const FrameVariant& v) { return !v.aspect; });
    return it == variants.end() ? nullptr : &*it;
}

}  // namespace

bool sole_source_tick(const std::vector<FrameVariant>& variants) {
    const FrameVariant* source = first_source(variants);
    if (!source || !source->enabled) return false;
    // The source is known to be enabled here, so a count of 1 means that it is the only one.
    return std::count_if(variants.begin(), variants.end(), [](const FrameVariant& v) { return v.enabled; }) == 1;
}

// Returns whether it changed anything. False can also mean that there was no variant without an
// aspect to enable, so nothing is enabled still.
bool tick_source_if_none(std::vector<FrameVariant>& variants) {
    if (std::any_of(variants.begin(), variants.end(), [](const FrameVariant& v) { return v.enabled; })) return false;
    for (FrameVariant& v : variants) {
        if (!v.aspect) {
            v.enabled = true;
            return true;
        }
    }
    return false;
}

std::vector<FrameVariant> default_frame_variants() {
    auto make = [](std::string name, std::string suffix, std::optional<AspectRatio> aspect,
                   std::optional<std::uint32_t> height, bool enabled) {
        FrameVariant v;
        v.name = std::move(name);
        v.suffix = std::move(suffix);
        v.aspect = aspect;
        v.height = height;
        v.enabled = enabled;
        return v;
    };
    // The first entry has neither aspect nor height, which is how the functions above recognise
    // the source, and it alone starts enabled.
    return {
        make("Source", "", std::nullopt, std::nullopt, true),
        make("16:9 YouTube", "16x9", AspectRatio{16, 9}, 1080, false),
        make("9:16 Shorts", "9x16", AspectRatio{9, 16}, 1920, false),
        make("1:1 Square", "1x1", AspectRatio{1, 1}, 1080, false),
        make("4:5 Portrait", "4x5", AspectRatio{4, 5}, 1350, false),
    };
}

// ---- JSON form ----

nlohmann::ordered_json to_json(const CropBox& crop) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["zoom"] = json_reader::number(crop.zoom);
    out["cx"] = json_reader::number(crop.cx);
    out["cy"] = json_reader::number(crop.cy);
    return out;
}

nlohmann::ordered_json to_json(const FrameVariant& variant) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = variant.name;
    out["suffix"] = variant.suffix;
    // A missing aspect or height is written as null, so the key is present either way.
    out["aspect"] = variant.aspect ? nlohmann::ordered_json::array({variant.aspect->w, variant.aspect->h})
                                   : nlohmann::ordered_json(nullptr);
    out["height"] = variant.height ? nlohmann::ordered_json(*variant.height) : nlohmann::ordered_json(nullptr);
    out["enabled"] = variant.enabled;
    out["crop"] = to_json(variant.crop);
    out["trim_bars"] = variant.trim_bars;
    return out;
}

nlohmann::ordered_json to_json(const std::vector<FrameVariant>& variants) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& v : variants) out.push_back(to_json(v));
    return out;
}

namespace {

// A non-negative JSON integer; one beyond 32 bits (even beyond 64) becomes
// the largest 32-bit value.
std::uint32_t saturated_u32(const json_reader::Value& value) {
    using Kind = json_reader::Value::Kind;
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    // Limited before the cast, which would otherwise wrap: 4294967296 becomes 4294967295, not 0.
    if (value.kind() == Kind::Unsigned) return static_cast<std::uint32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), largest));
    // Integers too long for 64 bits arrive as floating point numbers.
    if (value.kind() == Kind::Float && value.get<double>() >= 18446744073709551616.0) return largest;
    return value.get<std::uint32_t>();  // refuses negative numbers and fractions
}

AspectRatio aspect_from_json(const json_reader::Value& value) {
    const auto& parts = value.array();
    // Zero sides aren't refused here; ratio_of ignores such an aspect.
    if (parts.size() != 2) value.fail(fmt::format("invalid length {}, expected a tuple of size 2", parts.size()));
    return {saturated_u32(parts[0]), saturated_u32(parts[1])};
}

}  // namespace

// Values are taken as they stand, without a range check; crop_px limits the zoom when it uses it,
// and clamp_crop corrects the stored values.
CropBox crop_box_from_json(const json_reader::Value& value) {
    auto object = value.object("struct CropBox");
    CropBox crop;
    crop.zoom = object.required<float>("zoom");
    crop.cx = object.required<float>("cx");
    crop.cy = object.required<float>("cy");
    return crop;
}

FrameVariant frame_variant_from_json(const json_reader::Value& value) {
    auto object = value.object("struct FrameVariant");
    FrameVariant v;
    v.name = object.required<std::string>("name");
    v.suffix = object.required<std::string>("suffix");
    v.aspect = object.optional("aspect", aspect_from_json);
    v.height = object.optional("height", saturated_u32);
    v.enabled = object.required<bool>("enabled");
    // Unlike the name, suffix and enabled flag, crop and trim_bars have defaults, so a variant
    // that lacks them still loads, with the default crop and its bars kept.
    v.crop = object.value_or("crop", CropBox{}, crop_box_from_json);
    v.trim_bars = object.value_or("trim_bars", false);
    return v;
}

std::vector<FrameVariant> frame_variants_from_json(const json_reader::Value& value) {
    return value.array_of(frame_variant_from_json);
}

}  // namespace framing
