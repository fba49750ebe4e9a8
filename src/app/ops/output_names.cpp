/*
 * Builds output names from text that has to be valid UTF-8 and from a hash that can be extended
 * piece by piece. auto_filename makes the plain name, and name_with_hash later splits it at its
 * last dot to put the hash in.
 */
#include "app/ops/output_names.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/path.hpp"

namespace app {

namespace {

// "HHMMSS" of truncated hours, minutes and seconds.
std::string time_part(double t) {
    auto whole = [](double v) { return numeric::saturate<std::uint32_t>(v); };
    // 3725.9 seconds gives "010205". Two digits are a minimum, so 100 hours gives "1000000".
    return fmt::format("{:02}{:02}{:02}", whole(t / 3600), whole(std::fmod(t, 3600) / 60), whole(std::fmod(t, 60)));
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // These limits apply to the second byte alone; later bytes may use the full range from
        // 0x80 to 0xBF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // A lower second byte would spell a character that fits in two bytes, and such
            // overlong forms are not valid.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            // A higher second byte would lie past U+10FFFF, the last code point.
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

std::string auto_filename(const std::filesystem::path& source, double in_secs, double out_secs,
                          std::string_view extension) {
    std::string stem = platform::path_to_utf8(source.stem());
    if (stem.empty() || !is_utf8(stem)) stem = "clip";
    return fmt::format("{}_{}_{}.{}", stem, time_part(in_secs), time_part(out_secs), extension);
}

std::string name_with_hash(std::string_view automatic, std::uint32_t hash) {
    std::string_view base = automatic;
    std::string_view extension;
    if (auto dot = automatic.rfind('.'); dot != std::string_view::npos) {
        base = automatic.substr(0, dot);
        extension = automatic.substr(dot + 1);
    }
    return fmt::format("{}_{}.{}", base, hash_text(hash), extension);
}

std::string model_filename(std::string_view path) {
    // Both separators: the model list may come from a Windows settings file.
    const auto cut = path.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (name.empty() || !is_utf8(name)) return std::string(path);
    return std::string(name);
}

std::uint32_t settings_hash(std::uint32_t hash, std::string_view bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed. Low bits of
    // a product depend only on low bits of its factors, so 32-bit arithmetic is enough.
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x1B3u;
    return hash;
}

// Hashing "ab" equals hashing "a" from the seed and continuing with "b".
std::uint32_t settings_hash(std::string_view bytes) { return settings_hash(settings_hash_seed, bytes); }

std::string hash_text(std::uint32_t hash) { return fmt::format("{:08x}", hash); }

}  // namespace app
