#include "engine/ffmpeg/video_chain.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/ffmpeg/audio_chain.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "base/text.hpp"

namespace ffmpeg {

namespace {

// 55 % black behind the text.
constexpr float box_opacity = 0.55f;

constexpr const char* tonemap_filters[] = {
    "zscale=t=linear:npl=100", "format=gbrpf32le", "zscale=p=bt709", "tonemap=tonemap=hable:desat=0",
    "zscale=t=bt709:m=bt709:r=tv", "format=yuv420p",
};

double animation_fps(const OutputMode& mode) {
    if (const auto* gif = mode.get<OutputMode::Gif>()) return gif->fps;
    return mode.get<OutputMode::WebP>()->fps;
}

std::string text_x(const TextDraw::Text& t) {
    switch (t.align) {
        case TextAlign::Left: return fmt_px(t.x);
        case TextAlign::Centre: return fmt::format("{}+({}-tw)/2", fmt_px(t.x), fmt_px(t.w));
        case TextAlign::Right: break;
    }
    return fmt::format("{}-tw", fmt_px(t.x + t.w));
}

std::string text_filter(const TextDraw& item) {
    if (const auto* box = std::get_if<TextDraw::Box>(&item.item))
        return fmt::format("drawbox=x={}:y={}:w={}:h={}:color=black@{}:t=fill", box->x, box->y, box->w, box->h,
                           text::shortest(box_opacity));
    const auto& t = std::get<TextDraw::Text>(item.item);
    std::string filter = fmt::format(
        "drawtext=fontfile={}:expansion=none:text={}:fontsize={}:fontcolor=0x{:02X}{:02X}{:02X}:x={}:y={}-ascent",
        filter_value(t.font_path), filter_value(t.text), t.size, t.rgb[0], t.rgb[1], t.rgb[2], text_x(t), fmt_px(t.y));
    if (t.border > 0) filter += fmt::format(":borderw={}:bordercolor=black", t.border);
    return filter;
}

void add_name(std::vector<std::string>& names, std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace

std::string fmt_px(float value) {
    std::string out = text::fixed(static_cast<double>(value), 1);
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    if (out == "-0") out = "0";
    return out;
}

std::string fmt_fps(double value) {
    // fmax first: a NaN rate becomes the lowest one.
    std::string out = text::fixed(std::fmin(std::fmax(value, 0.1), 240.0), 2);
    while (!out.empty() && out.back() == '0') out.pop_back();
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::vector<std::string> text_filters(const std::vector<TextDraw>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const TextDraw& item : items) out.push_back(text_filter(item));
    return out;
}

std::string build_video_filter_chain(const CommandSpec& spec) {
    const bool animated = spec.mode.is<OutputMode::Gif>() || spec.mode.is<OutputMode::WebP>();
    std::vector<std::string> filters;
    if (animated) filters.push_back(fmt::format("fps={}", fmt_fps(animation_fps(spec.mode))));
    if (spec.transform && spec.transform->crop) {
        const auto& c = *spec.transform->crop;
        filters.push_back(fmt::format("crop={}:{}:{}:{}", c.w, c.h, c.x, c.y));
    }
    if (spec.tonemap) filters.insert(filters.end(), std::begin(tonemap_filters), std::end(tonemap_filters));
    if (spec.transform && spec.transform->scale) {
        const auto& s = *spec.transform->scale;
        filters.push_back(fmt::format("scale={}:{}:flags=lanczos", s.w, s.h));
    }
    for (std::string& f : text_filters(spec.texts)) filters.push_back(std::move(f));

    std::string chain = fmt::format("{}", fmt::join(filters, ","));
    const auto* gif = spec.mode.get<OutputMode::Gif>();
    if (!gif) return chain;

    const std::uint32_t colors = std::clamp<std::uint32_t>(gif->max_colors, 4, 256);
    std::string_view stats_option;
    if (gif->stats_mode == "diff") stats_option = ":stats_mode=diff";
    if (gif->stats_mode == "single") stats_option = ":stats_mode=single";
    std::string_view use_option = gif->stats_mode == "single" ? ":new=1" : ":diff_mode=rectangle";
    return fmt::format("{}split[pgsrc][pguse];[pgsrc]palettegen=max_colors={}{}[pal];[pguse][pal]paletteuse=dither={}{}",
                       chain.empty() ? "" : chain + ",", colors, stats_option, gif->dither, use_option);
}

std::vector<std::string> filters_in_use(const CommandSpec& spec) {
    std::vector<std::string> names;
    const bool audio_only = spec.mode.is<OutputMode::AudioOnly>();
    if (!audio_only) {
        if (spec.mode.is<OutputMode::Gif>() || spec.mode.is<OutputMode::WebP>()) add_name(names, "fps");
        if (spec.mode.is<OutputMode::Gif>())
            for (const char* name : {"split", "palettegen", "paletteuse"}) add_name(names, name);
        if (spec.transform && spec.transform->crop) add_name(names, "crop");
        if (spec.transform && spec.transform->scale) add_name(names, "scale");
        if (spec.tonemap)
            for (const char* name : {"zscale", "tonemap", "format"}) add_name(names, name);
        for (const TextDraw& item : spec.texts)
            add_name(names, std::holds_alternative<TextDraw::Box>(item.item) ? "drawbox" : "drawtext");
    }
    if (!audio_only && !spec.mode.is<OutputMode::Video>()) return names;

    for (const AudioTrack& track : spec.tracks)
        for (const std::string& name : audio_filter_names(track.settings, spec.denoise_models)) add_name(names, name);
    if (spec.tracks.size() >= 2) {
        add_name(names, "anull");
        add_name(names, "amix");
        if (sidechain_active(spec)) {
            add_name(names, "asplit");
            add_name(names, "sidechaincompress");
        }
    }
    if (spec.audio_codec == "libopus" && !spec.tracks.empty()) add_name(names, "aformat");
    return names;
}

bool video_is_filtered(const CommandSpec& spec) {
    return !spec.mode.is<OutputMode::AudioOnly>() && !build_video_filter_chain(spec).empty();
}

}  // namespace ffmpeg
