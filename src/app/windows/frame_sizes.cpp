/*
 * Works out what the frame sizes window shows and how its edits change the app. `view` gathers the
 * preferences, the open file and the black-bar check into plain rows and notes. Edits come back as
 * intents, which `in_order` arranges and `apply` carries out one at a time. Row intents hold
 * positions in `prefs.frame_variants` as the view saw it, so they must run before anything that
 * shifts the list. Adding, removing or restoring sizes also clears the jobs, which a plain row
 * edit leaves alone.
 */
#include "app/windows/frame_sizes.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/ops/capabilities.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "app/ui/text.hpp"
#include "base/text.hpp"

namespace app::windows::frame_sizes {

std::optional<std::string> bars_text(std::uint32_t a, std::uint32_t b, std::string_view first, std::string_view second) {
    // Equal sides share one number: 140 and 140 give "140 px top and bottom". Unequal ones are
    // listed apart, as in "138 px top, 142 px bottom", and a zero side is dropped, so 0 and 12
    // give "12 px bottom".
    if (a == 0 && b == 0) return std::nullopt;
    if (a == b) return fmt::format("{} px {} and {}", a, first, second);
    if (a != 0 && b != 0) return fmt::format("{} px {}, {} px {}", a, first, b, second);
    if (a != 0) return fmt::format("{} px {}", a, first);
    return fmt::format("{} px {}", b, second);
}

std::optional<Note> bars_note(const VideoEditorApp& app) {
    const auto& media = app.session.media;
    if (!media) return std::nullopt;
    const Note measuring{"Measuring the black bars between IN and OUT\u2026", {140, 140, 140}};
    const auto& check = app.outputs.bars;
    // A result counts only for the file and the exact IN and OUT points it was measured with.
    // After any of these changes, the old result is passed over and the note says measuring.
    if (!check || check->path != media->path || check->in_secs != app.session.in_secs ||
        check->out_secs != app.session.out_secs)
        return measuring;
    const auto* finished = std::get_if<BarsCheck::Finished>(&check->state);
    if (!finished) return measuring;
    if (const auto* failure = std::get_if<bars::Failure>(&finished->result))
        return Note{"\u26A0 Couldn't find the black bars: " + failure->message, {235, 185, 70}};
    const auto* rect = std::get_if<bars::Rect>(&finished->result);
    if (!rect) return Note{"No black bars found \u2014 the picture fills the frame", {140, 140, 140}};
    // The far sides are what remains after the picture: a height of 1080 with the picture at 140
    // and 800 high leaves 140 at the bottom. The sums use 64 bits so they cannot wrap, and a
    // rectangle reaching past the frame gives 0 instead of a huge unsigned number.
    auto side = [](std::int64_t v) { return std::uint32_t(std::max<std::int64_t>(v, 0)); };
    const std::uint32_t top = rect->y, left = rect->x;
    const std::uint32_t bottom = side(std::int64_t(media->height) - (std::int64_t(rect->y) + rect->height));
    const std::uint32_t right = side(std::int64_t(media->width) - (std::int64_t(rect->x) + rect->width));
    std::string joined;
    for (const auto& part : {bars_text(top, bottom, "top", "bottom"), bars_text(left, right, "left", "right")}) {
        if (!part) continue;
        if (!joined.empty()) joined += "; ";
        joined += *part;
    }
    return Note{"Black bars left out: " + joined, {160, 160, 160}};
}

std::vector<std::optional<std::uint32_t>> height_choices(std::optional<std::uint32_t> current) {
    std::vector<std::uint32_t> heights{2160, 1440, 1080, 720, 480};
    // Keeps the size's own height selectable. The list runs from high to low, so 900 lands between
    // 1080 and 720, while 720 is already there and is not added twice.
    if (current && std::find(heights.begin(), heights.end(), *current) == heights.end()) {
        heights.push_back(*current);
        std::sort(heights.begin(), heights.end(), std::greater<>());
    }
    // The entry without a value comes first and stands for no fixed height.
    std::vector<std::optional<std::uint32_t>> choices{std::nullopt};
    choices.insert(choices.end(), heights.begin(), heights.end());
    return choices;
}

std::optional<framing::PixelSize> size_without_source(const framing::FrameVariant& v) {
    // Without both a height and an aspect the size depends on the source, so none is given. A
    // height of 1 would round down to 0, and a zero in the aspect would make the division or the
    // width meaningless.
    if (!v.height || *v.height <= 1 || !v.aspect || v.aspect->w == 0 || v.aspect->h == 0) return std::nullopt;
    // Clearing the lowest bit rounds down to even. A height of 480 at 16:9 gives 853.33, rounded
    // to 853 and then 852; a very narrow aspect still gets a width of 2.
    const std::uint32_t h = *v.height & ~1u;
    const double w = std::round(double(h) * v.aspect->w / v.aspect->h);
    std::uint32_t even_w = numeric::saturate<std::uint32_t>(w) & ~1u;
    return framing::PixelSize{std::max<std::uint32_t>(even_w, 2), h};
}

std::string next_size_tag(const std::vector<framing::FrameVariant>& variants) {
    // Three sizes start the search at "size4"; if a tag " SIZE4 " exists, "size5" is tried next.
    // The loop ends because a list of n sizes can take at most n of the candidates.
    for (std::size_t n = variants.size() + 1;; ++n) {
        std::string tag = fmt::format("size{}", n);
        const bool taken = std::any_of(variants.begin(), variants.end(), [&](const framing::FrameVariant& v) {
            const std::string_view trimmed = text::trim(v.suffix);
            // Equal length plus a matching start makes this a whole-word comparison, so "size10"
            // does not block "size1".
            return trimmed.size() == tag.size() && text::starts_with_ignore_case(trimmed, tag);
        });
        if (!taken) return tag;
    }
}

std::string crop_summary(const framing::PixelRect& crop, const framing::PixelSize& out, bool upscaled) {
    return fmt::format("crop {}\u00D7{} at {},{}  \u2192  {}\u00D7{}{}", crop.w, crop.h, crop.x, crop.y, out.w, out.h,
                       upscaled ? "  (upscaled)" : "");
}

View view(const VideoEditorApp& app) {
    View v;
    const auto& variants = app.prefs.frame_variants;
    std::optional<framing::PictureBounds> bounds;
    // The bounds exist only with a file open. Each row below depends on them for its crop summary
    // and its upscaling mark.
    if (app.session.media) {
        bounds = ops::picture_bounds(app);
        v.source = framing::PixelSize{bounds->src_w, bounds->src_h};
    }
    v.mp3 = ops::output_mode(app).is<OutputMode::AudioOnly>();
    for (const auto& [topic, text] : app.outputs.problems)
        if (topic == ProblemTopic::FrameSizes) v.problems.push_back(ui::one_line(text));
    v.bars_note = bars_note(app);
    // Worked out once for the whole list. A row is locked only if it is also ticked, has no aspect
    // and is the first such size.
    const bool locked = framing::sole_source_tick(variants);
    v.none_ticked = std::none_of(variants.begin(), variants.end(), [](const auto& x) { return x.enabled; });
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const framing::FrameVariant& variant = variants[i];
        SizeRow row;
        row.variant = variant;
        // The sole tick is the first size without an aspect.
        row.tick_locked = locked && variant.enabled && !variant.aspect &&
                          std::find_if(variants.begin(), variants.end(), [](const auto& x) { return !x.aspect; }) -
                                  variants.begin() ==
                              std::ptrdiff_t(i);
        if (bounds) {
            row.shown_size = variant.output_size(*bounds);
            const framing::PixelRect crop = variant.crop_px(*bounds);
            row.upscaled = variant.upscales(*bounds);
            row.summary = crop_summary(crop, *row.shown_size, row.upscaled);
        } else {
            row.shown_size = size_without_source(variant);
        }
        row.height_choices = height_choices(variant.height);
        v.rows.push_back(std::move(row));
    }
    return v;
}

std::vector<Intent> in_order(std::vector<Intent> intents) {
    std::vector<Intent> out;
    // One slot for each kind of list-wide intent, so repeats within a frame collapse to the last
    // one. Row edits go straight to `out` in the order they came.
    std::optional<Intent> to_mp4, add, remove, restore, close;
    for (Intent& intent : intents) {
        if (std::holds_alternative<SwitchToMp4>(intent)) to_mp4 = std::move(intent);
        else if (std::holds_alternative<Add>(intent)) add = std::move(intent);
        else if (std::holds_alternative<Remove>(intent)) remove = std::move(intent);
        else if (std::holds_alternative<Restore>(intent)) restore = std::move(intent);
        else if (std::holds_alternative<Close>(intent)) close = std::move(intent);
        else out.push_back(std::move(intent));
    }
    // Removal follows the row edits because it shifts later rows: with row 0 removed first, a new
    // name for row 2 would land on the old row 3. An added size goes to the end, so it may come
    // before the removal without moving its target.
    for (std::optional<Intent>* last : {&to_mp4, &add, &remove, &restore, &close})
        if (*last) out.push_back(std::move(**last));
    return out;
}

namespace {

// Hand-edited commands are keyed by size: a list change would move them to
// another size.
Change list_changed(VideoEditorApp& app) {
    app.outputs.jobs.clear();
    // A crop drag begun on the old list is dropped along with the jobs.
    app.preview.crop_drag.reset();
    return changed::saved_outputs;
}

}  // namespace

Change apply(VideoEditorApp& app, const Intent& intent) {
    auto& variants = app.prefs.frame_variants;
    return std::visit(
        [&](const auto& x) -> Change {
            using I = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<I, SwitchToMp4>) {
                app.encode.container = CONTAINERS.index_of("mp4");
                // Called after the container is set, so that it works with mp4.
                ops::snap_codecs_to_container(app);
                return changed::saved_outputs;
            } else if constexpr (std::is_same_v<I, Add>) {
                framing::FrameVariant v;
                v.name = "New size";
                v.suffix = next_size_tag(variants);
                v.aspect = framing::AspectRatio{16, 9};
                v.height = 1080;
                variants.push_back(std::move(v));
                return list_changed(app);
            } else if constexpr (std::is_same_v<I, Remove>) {
                // A position past the end is ignored and reports no change; the row edits below do
                // the same.
                if (x.i >= variants.size()) return changed::nothing;
                variants.erase(variants.begin() + std::ptrdiff_t(x.i));
                return list_changed(app);
            } else if constexpr (std::is_same_v<I, Restore>) {
                variants = framing::default_frame_variants();
                return list_changed(app);
            } else if constexpr (std::is_same_v<I, Close>) {
                app.windows.show_frame_sizes = false;
                return changed::nothing;
            } else {
                if (x.i >= variants.size()) return changed::nothing;
                framing::FrameVariant& v = variants[x.i];
                // Kept for the comparison at the end: an edit that sets the value already there
                // reports no change.
                const framing::FrameVariant before = v;
                if constexpr (std::is_same_v<I, SetEnabled>) v.enabled = x.on;
                if constexpr (std::is_same_v<I, SetName>) v.name = x.text;
                if constexpr (std::is_same_v<I, SetTag>) v.suffix = x.text;
                if constexpr (std::is_same_v<I, SetAspect>) {
                    // The lower limit keeps zero out of the ratio, so 0:9 is stored as 1:9. Above,
                    // 20000 becomes 16384.
                    v.aspect = framing::AspectRatio{std::clamp<std::uint32_t>(x.aspect.w, 1, 16384),
                                                    std::clamp<std::uint32_t>(x.aspect.h, 1, 16384)};
                }
                if constexpr (std::is_same_v<I, SetHeight>) v.height = x.height;
                if constexpr (std::is_same_v<I, SetTrimBars>) v.trim_bars = x.on;
                if constexpr (std::is_same_v<I, SetSize>) v.set_size(x.w, x.h);
                if constexpr (std::is_same_v<I, SetZoom>) {
                    // Clamping alone would let a NaN through, so a zoom that is not finite leaves
                    // the old one in place. A zoom of 0.05 is stored as 0.2.
                    if (std::isfinite(x.zoom)) v.crop.zoom = std::clamp(x.zoom, 0.2f, 1.0f);
                }
                // Replaces the whole crop box, so a zoom set earlier is reset along with the
                // position.
                if constexpr (std::is_same_v<I, Centre>) v.crop = framing::CropBox{1.0f, 0.5f, 0.5f};
                return v == before ? changed::nothing : changed::saved_outputs;
            }
        },
        intent);
}

}  // namespace app::windows::frame_sizes
