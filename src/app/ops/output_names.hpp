// Automatic output file names: the source's stem, the clip's IN and OUT
// times, and a hash of the export settings, so that different exports of one
// clip never overwrite each other and the same export keeps its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace app {

// "{stem}_{HHMMSS of IN}_{HHMMSS of OUT}.{extension}". Times are truncated to
// whole seconds, hours take as many digits as they need; a stem that is
// missing or not UTF-8 is "clip".
std::string auto_filename(const std::filesystem::path& source, double in_secs, double out_secs,
                          std::string_view extension);

// The automatic name with the settings hash before its extension.
std::string name_with_hash(std::string_view automatic, std::uint32_t hash);

// How a noise-reduction model file is named in the interface: its file name,
// or the whole path when it has none or it is not UTF-8.
std::string model_filename(std::string_view path);

// The settings hash: the low 32 bits of 64-bit FNV-1a over the bytes.
std::uint32_t settings_hash(std::string_view bytes);
// Continues a hash over more bytes.
std::uint32_t settings_hash(std::uint32_t hash, std::string_view bytes);
inline constexpr std::uint32_t settings_hash_seed = 0x84222325u;

// Eight lower-case hexadecimal digits.
std::string hash_text(std::uint32_t hash);

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace app
