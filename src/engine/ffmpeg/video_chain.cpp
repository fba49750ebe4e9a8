/*
 * Turns an export's settings into the text of an ffmpeg video filter graph. Filters are collected
 * in the order frames pass through them and joined with commas; for GIF the joined chain then
 * feeds a palette stage. An empty result means no filter is needed, and video_is_filtered relies
 * on that.
 */
#include "engine/ffmpeg/video_chain.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/ffmpeg/filter_text.hpp"
#include "base/text.hpp"

namespace ffmpeg {

namespace {

// 55 % black behind the text.
constexpr float box_opacity = 0.55f;

// Order matters: light is made linear and converted to floating-point RGB before the primaries
// change and the highlights are compressed, then the picture returns to BT.709 video range and
// 8-bit 4:2:0.
constexpr const char* tonemap_filters[] = {
    "zscale=t=linear:npl=100", "format=gbrpf32le", "zscale=p=bt709", "tonemap=tonemap=hable:desat=0",
    "zscale=t=bt709:m=bt709:r=tv", "format=yuv420p",
};

// The mode must be Gif or WebP; the caller's `animated` test ensures it.
double animation_fps(const OutputMode& mode) {
    if (const auto* gif = mode.get<OutputMode::Gif>()) return gif->fps;
    return mode.get<OutputMode::WebP>()->fps;
}

// `tw` is the text width, which drawtext works out itself, so nothing is measured here. With x 100
// and w 400, right alignment gives 500-tw.
std::string text_x(const TextDraw::Text& t) {
    switch (t.align) {
        case TextAlign::Left: return pixel_text(t.x);
        case TextAlign::Centre: return fmt::format("{}+({}-tw)/2", pixel_text(t.x), pixel_text(t.w));
        case TextAlign::Right: break;
    }
    return fmt::format("{}-tw", pixel_text(t.x + t.w));
}

}  // namespace

std::string text_filter(const TextDraw& item) {
    if (const auto* box = std::get_if<TextDraw::Box>(&item.item))
        return fmt::format("drawbox=x={}:y={}:w={}:h={}:color=black@{}:t=fill", box->x, box->y, box->w, box->h,
                           text::shortest(box_opacity));
    const auto& t = std::get<TextDraw::Text>(item.item);
    // expansion=none keeps a "%" in the text literal. Subtracting `ascent` makes t.y the baseline
    // instead of the top of the text.
    std::string filter = fmt::format(
        "drawtext=fontfile={}:expansion=none:text={}:fontsize={}:fontcolor=0x{:02X}{:02X}{:02X}:x={}:y={}-ascent",
        filter_value(t.font_path), filter_value(t.text), t.size, t.rgb[0], t.rgb[1], t.rgb[2], text_x(t), pixel_text(t.y));
    if (t.border > 0) filter += fmt::format(":borderw={}:bordercolor=black", t.border);
    return filter;
}

std::vector<std::string> text_filters(const std::vector<TextDraw>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const TextDraw& item : items) out.push_back(text_filter(item));
    return out;
}

std::string build_video_filter_chain(const CommandSpec& spec) {
    return build_video_filter_chain(spec, text_filters(spec.texts));
}

std::string build_video_filter_chain(const CommandSpec& spec, std::span<const std::string> text_filters) {
    const bool animated = spec.mode.is<OutputMode::Gif>() || spec.mode.is<OutputMode::WebP>();
    std::vector<std::string> filters;
    // Dropping frames first spares the later filters work on frames that would be discarded.
    if (animated) filters.push_back(fmt::format("fps={}", animation_rate_text(animation_fps(spec.mode))));
    if (spec.transform && spec.transform->crop) {
        const auto& c = *spec.transform->crop;
        filters.push_back(fmt::format("crop={}:{}:{}:{}", c.w, c.h, c.x, c.y));
    }
    if (spec.tonemap) filters.insert(filters.end(), std::begin(tonemap_filters), std::end(tonemap_filters));
    // Scaling follows the crop, whose rectangle is in source pixels, and precedes the texts, whose
    // positions are therefore in output pixels.
    if (spec.transform && spec.transform->scale) {
        const auto& s = *spec.transform->scale;
        filters.push_back(fmt::format("scale={}:{}:flags=lanczos", s.w, s.h));
    }
    filters.insert(filters.end(), text_filters.begin(), text_filters.end());

    std::string chain = fmt::format("{}", fmt::join(filters, ","));
    const auto* gif = spec.mode.get<OutputMode::Gif>();
    if (!gif) return chain;

    // A GIF palette holds at most 256 colours: 300 becomes 256, and 0 becomes 4.
    const std::uint32_t colors = std::clamp<std::uint32_t>(gif->max_colors, 4, 256);
    std::string_view stats_option;
    if (gif->stats_mode == "diff") stats_option = ":stats_mode=diff";
    if (gif->stats_mode == "single") stats_option = ":stats_mode=single";
    // With "single" palettegen emits a palette for each frame, so paletteuse must take a new one
    // each time.
    std::string_view use_option = gif->stats_mode == "single" ? ":new=1" : ":diff_mode=rectangle";
    // The stream is split because one copy builds the palette and the other is drawn with it.
    return fmt::format("{}split[pgsrc][pguse];[pgsrc]palettegen=max_colors={}{}[pal];[pguse][pal]paletteuse=dither={}{}",
                       chain.empty() ? "" : chain + ",", colors, stats_option, gif->dither, use_option);
}

bool video_is_filtered(const CommandSpec& spec) {
    return !spec.mode.is<OutputMode::AudioOnly>() && !build_video_filter_chain(spec).empty();
}

}  // namespace ffmpeg
