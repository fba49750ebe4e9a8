/*
 * Answers questions about containers by scanning the fixed `containers` table from its first row
 * and taking the first match. Results point into static storage, so they stay valid for the whole
 * run, and a name outside the table gives null, none or false.
 */
#include "engine/ffmpeg/containers.hpp"

#include <algorithm>

namespace ffmpeg {

namespace {

// Built at compile time so that `required_muxers` can hand out a contiguous span in table order.
constexpr std::array<std::string_view, containers.size()> muxers = [] {
    std::array<std::string_view, containers.size()> out{};
    for (std::size_t i = 0; i < containers.size(); ++i) out[i] = containers[i].muxer;
    return out;
}();

}  // namespace

const Container* container_named(std::string_view name) {
    for (const Container& c : containers)
        if (c.name == name) return &c;
    return nullptr;
}

const Container* container_of_muxer(std::string_view muxer) {
    for (const Container& c : containers)
        if (c.muxer == muxer) return &c;
    return nullptr;
}

std::optional<std::string_view> muxer_for_container(std::string_view extension) {
    if (const Container* c = container_named(extension)) return c->muxer;
    return std::nullopt;
}

std::optional<std::string_view> muxer_for_extension(std::string_view extension) {
    // "mka" equals no row's name but is in mkv's other extensions, so it gives "matroska";
    // `muxer_for_container` gives none for it.
    for (const Container& c : containers)
        if (c.name == extension || std::ranges::find(c.other_extensions, extension) != c.other_extensions.end())
            return c.muxer;
    return std::nullopt;
}

bool container_hides_lead_in(std::string_view extension) {
    const Container* c = container_named(extension);
    return c && c->hides_lead_in;
}

std::span<const std::string_view> required_muxers() { return muxers; }

}  // namespace ffmpeg
