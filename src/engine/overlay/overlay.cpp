/*
 * Turns text boxes kept in picture fractions into rectangle and text items in the pixels of one
 * output frame. Text is typeset first, then wrapped to the box width in ems, and the number of
 * lines gives the height that clamping, dragging and drawing build on. Each box caches its last
 * wrapping, so repeated reads at the same text, typeface and width don't wrap again. Placing and
 * dragging a box both end in a clamp, which settles the size first, then the width, then the
 * position.
 */
#include "engine/overlay/overlay.hpp"

#include <cmath>

#include "engine/framing/framing.hpp"
#include "base/text.hpp"

namespace {

constexpr float epsilon = 1.1920929e-7f;  // 2^-23
// Limits of the font size as fractions of the picture height: on a picture 1080 pixels high they
// are 16.2 and 432 pixels.
constexpr float min_size = 0.015f;
constexpr float max_size = 0.4f;

// One em of the font in picture widths, within [0.02, 1].
float min_width(float size, float aspect) { return std::fmin(std::fmax(size / aspect, 0.02f), 1.0f); }

// A quote opens at the start of the text and after white space or an opening bracket, and closes
// anywhere else. In say "hi" the first quote follows a space and opens, the second follows a
// letter and closes.
bool is_straight_quote_opener(std::optional<char32_t> previous) {
    return !previous || text::is_white_space(*previous) || *previous == U'(' || *previous == U'[' || *previous == U'{';
}

// Empty parts are kept, so n separators give n + 1 parts: a, two line feeds and b give "a", "" and
// "b". The parts are views into the string behind `s`, which must outlive them.
std::vector<std::u32string_view> split(std::u32string_view s, char32_t at) {
    std::vector<std::u32string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(at, start);
        if (end == std::u32string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

namespace overlay {

std::string typeset(std::string_view typed) {
    std::u32string out;
    std::optional<char32_t> previous;
    for (char32_t c : text::to_utf32(typed)) {
        if (c == U'\t') {
            // Wrapping breaks at plain spaces only, so a tab has to become one to stay a break
            // point.
            c = U' ';
        } else if (c == U'\n') {
        } else if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
            // `previous` stays as it was, so a dropped character has no influence on the direction
            // of a following quote. A carriage return before a line feed goes here too, which
            // leaves one line break.
            continue;
        } else if (c == U'"') {
            c = is_straight_quote_opener(previous) ? U'\u201C' : U'\u201D';
        }
        out.push_back(c);
        previous = c;
    }
    return text::to_utf8(out);
}

std::vector<std::string> wrap(const Typeface& typeface, std::string_view text, float width_em) {
    // Widths are summed as whole font units, then compared in ems.
    auto fits = [&](std::u32string_view s) { return typeface.em(typeface.measure_units(s)) <= width_em; };
    std::vector<std::string> lines;
    std::u32string all = text::to_utf32(text);
    for (std::u32string_view paragraph : split(all, U'\n')) {
        std::u32string line;
        for (std::u32string_view word : split(paragraph, U' ')) {
            // Runs of spaces collapse and spaces at either end of a paragraph vanish, because one
            // space is put back only between two words.
            if (word.empty()) continue;
            std::u32string candidate = line;
            if (!candidate.empty()) candidate.push_back(U' ');
            candidate.append(word);
            if (fits(candidate)) {
                line = std::move(candidate);
                continue;
            }
            // The line is still empty when the first word of a paragraph is too wide; pushing it
            // would put a blank line above the word.
            if (!line.empty()) lines.push_back(text::to_utf8(line));
            // The word alone: cut off the longest prefix that fits, at least
            // one character, until the rest fits. A last character that
            // doesn't fit stays the line, so no empty line follows it.
            std::u32string_view rest = word;
            // Each pass removes at least one character, so the loop ends even when nothing fits.
            // With a width that is not a number every comparison fails and each character gets its
            // own line.
            while (rest.size() > 1 && !fits(rest)) {
                std::size_t take = 1;
                std::int64_t units = typeface.advance(typeface.glyph(rest[0]));
                // Runs to the end of the word instead of stopping at the first overflow, since
                // negative kerning can bring a longer prefix back within the width. Prefixes of
                // 0.6, 1.01 and 0.99 em at a width of 1 em give a take of 3.
                for (std::size_t k = 1; k < rest.size(); ++k) {
                    units += typeface.advance(typeface.glyph(rest[k])) +
                             typeface.kerning(typeface.glyph(rest[k - 1]), typeface.glyph(rest[k]));
                    if (typeface.em(units) <= width_em) take = k + 1;
                }
                lines.push_back(text::to_utf8(rest.substr(0, take)));
                rest.remove_prefix(take);
            }
            // The rest is the current line now, so the next word may still join it.
            line = rest;
        }
        // Also reached by a paragraph without words, which is how a blank line in the text keeps
        // its height.
        lines.push_back(text::to_utf8(line));
    }
    return lines;
}

std::vector<ffmpeg::TextDraw> draws(const std::vector<TextBox>& boxes, std::uint32_t src_w, std::uint32_t src_h,
                                    const framing::OutputFrame& frame) {
    std::vector<ffmpeg::TextDraw> items;
    for (const auto& box : boxes) {
        auto more = box.draws(src_w, src_h, frame);
        items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return items;
}

}  // namespace overlay

TextBox TextBox::new_at(float x, float y, float aspect, const Typeface& typeface) {
    TextBox box;
    // The height comes from wrapping with the typeface, so this must be set before height() or
    // clamp() is called.
    box.typeface = &typeface;
    // Half the default width of 0.5: a point at 0.6 gives a box from 0.35 to 0.85.
    box.x = x - 0.25f;
    box.y = y - box.height(aspect) / 2.0f;
    box.clamp(aspect);
    return box;
}

// The order matters: the least width depends on the size, the limit of x on the width, and the
// height on both through the wrapping. fmin and fmax pass over a value that is not a number, so
// such a field lands on its lower limit.
void TextBox::clamp(float aspect) {
    size = std::fmin(std::fmax(size, min_size), max_size);
    w = std::fmin(std::fmax(w, min_width(size, aspect)), 1.0f);
    x = std::fmin(std::fmax(x, 0.0f), 1.0f - w);
    // A box taller than the picture gets a limit of 0, so it starts at the top and runs over the
    // bottom edge.
    y = std::fmin(std::fmax(y, 0.0f), std::fmax(1.0f - height(aspect), 0.0f));
}

// dx and dy count from the press, so this has to be called on the box as it was then; calling it
// on a box already moved would add the movement twice.
TextBox TextBox::dragged(Grip grip, float dx, float dy, float aspect) const {
    TextBox box = *this;
    const float x0 = x, y0 = y, w0 = w, size0 = size, h0 = height(aspect);
    switch (grip.kind) {
        case Grip::Kind::Body:
            box.x = x0 + dx;
            box.y = y0 + dy;
            break;
        case Grip::Kind::LeftSide: {
            float right_edge = x0 + w0;
            // The right edge stays put while the left one stops at the picture's edge or at the
            // least width. With x 0.2, w 0.5 and dx -0.3, x becomes 0 and w becomes 0.7.
            box.x = std::fmax(std::fmin(x0 + dx, right_edge - min_width(size0, aspect)), 0.0f);
            box.w = right_edge - box.x;
            break;
        }
        case Grip::Kind::RightSide:
            // The least width is applied last and wins over the room to the right; clamp() then
            // moves the box left to make it fit.
            box.w = std::fmax(std::fmin(w0 + dx, 1.0f - x0), min_width(size0, aspect));
            break;
        case Grip::Kind::Corner: {
            // Scale about the opposite corner by the movement projected onto
            // the diagonal (in picture heights); the wrapping stays the same.
            float ax = grip.right ? aspect * w0 : -(aspect * w0);
            float ay = grip.bottom ? h0 : -h0;
            // ax and ay point from the fixed corner to the held one, so moving outwards enlarges
            // the box at every corner. With ax 1, ay 0.2, aspect 2, dx 0.1 and dy 0, s is 1 + 0.2
            // / 1.04, about 1.19.
            float s = 1.0f + (dx * aspect * ax + dy * ay) / std::fmax(ax * ax + ay * ay, epsilon);
            float room_w = grip.right ? 1.0f - x0 : x0 + w0;
            float room_h = grip.bottom ? 1.0f - y0 : y0 + h0;
            // fmin ignores a limit that is not a number.
            s = std::fmin(s, room_w / std::fmax(w0, epsilon));
            s = std::fmin(s, room_h / std::fmax(h0, epsilon));
            // The size limits are applied to the factor, not left to clamp(), because width and
            // size must change by the same factor for the width in ems, and so the line breaks, to
            // stay the same.
            s = std::fmin(s, max_size / size0);
            s = std::fmax(s, min_size / size0);
            box.w = w0 * s;
            box.size = size0 * s;
            box.x = grip.right ? x0 : (x0 + w0) - w0 * s;
            box.y = grip.bottom ? y0 : (y0 + h0) - h0 * s;
            break;
        }
    }
    box.clamp(aspect);
    return box;
}

bool TextBox::is_blank() const { return text::trim(text).empty(); }

std::vector<std::string> TextBox::lines(float aspect) const {
    // Width times aspect is in picture heights, as the size is, so their quotient is in ems: 16:9,
    // w 0.5 and size 0.06 give about 14.8.
    float width_em = aspect * w / std::fmax(size, epsilon);
    // A width that is not a number never equals the cached one.
    const auto& cached = wrap.wrapped;
    if (cached && cached->typeface == typeface && cached->width_em == width_em && cached->text == text)
        return cached->lines;
    auto lines = overlay::wrap(*typeface, overlay::typeset(text), width_em);
    // The raw text is the key, so a hit skips typesetting as well as wrapping.
    if (!std::isnan(width_em)) wrap.wrapped = Wrapped{text, typeface, width_em, lines};
    return lines;
}

// Wraps the text on a cache miss, so the result follows text and width as well as size. Three
// lines of 1.2 em at size 0.06 give 0.216.
float TextBox::height(float aspect) const {
    auto count = static_cast<float>(std::max<std::size_t>(lines(aspect).size(), 1));
    return typeface->line_em() * count * size;
}

std::vector<ffmpeg::TextDraw> TextBox::draws(std::uint32_t src_w, std::uint32_t src_h,
                                             const framing::OutputFrame& frame) const {
    std::vector<ffmpeg::TextDraw> items;
    if (src_w == 0 || src_h == 0 || is_blank()) return items;
    const float sw = static_cast<float>(src_w), sh = static_cast<float>(src_h);
    // Uses the aspect of the source, not of the crop or output, so the lines break alike whatever
    // the frame shows.
    auto all = lines(sw / sh);
    const float n = static_cast<float>(std::max<std::size_t>(all.size(), 1));

    const float sx = static_cast<float>(frame.out_w) / static_cast<float>(std::max<std::uint32_t>(frame.crop_w, 1));
    const float sy = static_cast<float>(frame.out_h) / static_cast<float>(std::max<std::uint32_t>(frame.crop_h, 1));
    // From fraction to source pixels, then relative to the crop, then scaled: x 0.25 of 1920 is
    // 480, less a crop_x of 240 is 240, and at half scale 120.
    const float left = (x * sw - static_cast<float>(frame.crop_x)) * sx;
    const float top = (y * sh - static_cast<float>(frame.crop_y)) * sy;
    const float width = w * sw * sx;
    const float font = size * sh * sy;
    const float pad = 0.25f * font;
    const float line = typeface->line_em();
    const float text_height = n * line * font;
    const float ascent = typeface->ascent_em();

    const float out_w = static_cast<float>(frame.out_w), out_h = static_cast<float>(frame.out_h);
    // Nothing is drawn when the box, padding included, lies wholly outside the frame or only
    // touches its edge.
    if (left + width + pad <= 0.0f || out_w <= left - pad || out_h <= top - pad || top + text_height + pad <= 0.0f)
        return items;

    auto round_px = [](float v) { return std::round(static_cast<double>(v)); };
    if (background) {
        ffmpeg::TextDraw::Box box;
        box.x = numeric::saturate<std::int32_t>(round_px(left - pad));
        box.y = numeric::saturate<std::int32_t>(round_px(top - pad));
        box.w = std::max<std::uint32_t>(numeric::saturate<std::uint32_t>(round_px(width + 2.0f * pad)), 1);
        box.h = std::max<std::uint32_t>(numeric::saturate<std::uint32_t>(round_px(text_height + 2.0f * pad)), 1);
        items.push_back({box});
    }
    const std::uint32_t size_px = std::max<std::uint32_t>(numeric::saturate<std::uint32_t>(round_px(font)), 1);
    // Zero stands for no outline, so a wanted one is at least 1 pixel: a font of 50 gives 3, a
    // font of 5 would round to 0 and gives 1.
    const std::uint32_t border =
        outline ? std::max<std::uint32_t>(numeric::saturate<std::uint32_t>(round_px(0.06f * font)), 1) : 0;
    const std::string font_path = typeface->ffmpeg_path();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (text::trim(all[i]).empty()) continue;  // keeps its place
        ffmpeg::TextDraw::Text item;
        item.text = all[i];
        item.font_path = font_path;
        item.x = left;
        item.w = width;
        item.y = (static_cast<float>(i) * line + ascent) * font + top;
        item.size = size_px;
        item.border = border;
        item.align = align;
        item.rgb = rgb;
        items.push_back({std::move(item)});
    }
    return items;
}
