/*
 * Converts the settings record to and from JSON text through one table, whose entries pair a key's
 * name with a function that reads it and one that writes it. Reading takes an object, matched by
 * name, or an array, matched by position, and both routes hand only non-null values to the table.
 * Writing walks the same table, so its order fixes both the order of keys in the output and the
 * meaning of array positions. A key that was not read stays an empty optional and is written as
 * null.
 */
#include "app/settings/app_config.hpp"

#include <array>

#include "base/json_reader.hpp"
#include "engine/audio/settings_json.hpp"

namespace app {

namespace {

using json_reader::Value;
using Json = nlohmann::ordered_json;

// How one key is read from a present, non-null value and written back.
struct Key {
    // Views a string literal made by the macros or written in the table, so the text outlives
    // every use.
    std::string_view name;
    void (*read)(const Value&, AppConfig&);
    Json (*write)(const AppConfig&);
};

// An empty optional becomes null instead of being left out, which keeps unset apart from false, 0
// and an empty string.
template <class T>
Json plain(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}
// Like plain, but the value is built by json_reader::number; the floating-point keys use this one.
template <class T>
Json numeric(const std::optional<T>& value) {
    return value ? json_reader::number(*value) : Json(nullptr);
}

// The member's name doubles as the JSON key, so renaming a member also renames its key, and values
// stored under the old name are no longer found. The lambdas capture nothing, which is what lets
// them convert to the function pointers in Key.
#define TOLVANEK_KEY(field, type)                                                           \
    Key {                                                                                   \
        #field, [](const Value& v, AppConfig& c) { c.field = v.get<type>(); },              \
            [](const AppConfig& c) { return plain(c.field); }                               \
    }
#define TOLVANEK_NUMBER_KEY(field, type)                                                    \
    Key {                                                                                   \
        #field, [](const Value& v, AppConfig& c) { c.field = v.get<type>(); },              \
            [](const AppConfig& c) { return numeric(c.field); }                             \
    }

// One entry too many does not compile, but one too few does: the last Key is then filled with null
// function pointers, which the loops below would call. Change app_config_keys together with this
// list.
const std::array<Key, app_config_keys> keys{{
    TOLVANEK_KEY(ffmpeg_path, std::string),
    TOLVANEK_KEY(ffprobe_path, std::string),
    TOLVANEK_KEY(output_dir, std::string),
    TOLVANEK_KEY(arnndn_model_paths, std::vector<std::string>),
    TOLVANEK_KEY(video_codec, std::string),
    TOLVANEK_KEY(audio_codec, std::string),
    TOLVANEK_KEY(container, std::string),
    TOLVANEK_KEY(preset, std::string),
    TOLVANEK_KEY(nvenc_preset, std::string),
    TOLVANEK_KEY(qsv_preset, std::string),
    TOLVANEK_KEY(amf_quality, std::string),
    TOLVANEK_KEY(crf, std::uint32_t),
    TOLVANEK_KEY(faststart, bool),
    TOLVANEK_KEY(apply_tonemapping, bool),
    TOLVANEK_KEY(two_pass_enabled, bool),
    TOLVANEK_NUMBER_KEY(two_pass_size_mb, double),
    TOLVANEK_NUMBER_KEY(anim_fps, double),
    TOLVANEK_KEY(anim_loop, bool),
    TOLVANEK_KEY(gif_colors, std::uint32_t),
    TOLVANEK_KEY(gif_dither, std::string),
    TOLVANEK_KEY(gif_palette, std::string),
    TOLVANEK_KEY(webp_quality, std::uint32_t),
    TOLVANEK_KEY(webp_effort, std::uint32_t),
    TOLVANEK_KEY(webp_lossless, bool),
    TOLVANEK_KEY(show_filmstrip, bool),
    TOLVANEK_KEY(show_hover_preview, bool),
    TOLVANEK_NUMBER_KEY(timeline_bar_h, float),
    Key{"audio_presets", [](const Value& v, AppConfig& c) { c.audio_presets = ffmpeg::read_audio_presets(v); },
        [](const AppConfig& c) { return c.audio_presets ? ffmpeg::audio_presets_json(*c.audio_presets) : Json(nullptr); }},
    Key{"frame_variants", [](const Value& v, AppConfig& c) { c.frame_variants = framing::frame_variants_from_json(v); },
        [](const AppConfig& c) { return c.frame_variants ? framing::to_json(*c.frame_variants) : Json(nullptr); }},
    TOLVANEK_KEY(text_font, std::string),
}};

#undef TOLVANEK_KEY
#undef TOLVANEK_NUMBER_KEY

AppConfig read_record(const Value& root) {
    AppConfig config;
    if (root.kind() == Value::Kind::Array) {
        const auto& values = root.array();
        // Positions stand in for names here, values[0] being ffmpeg_path and values[29] text_font,
        // so a list of 29 or 31 cannot be matched up.
        if (values.size() != keys.size()) root.fail("invalid length " + std::to_string(values.size()) + ", expected struct AppConfig with 30 elements");
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (!values[i].is_null()) keys[i].read(values[i], config);
        return config;
    }
    auto object = root.object("struct AppConfig");
    // Walking the table and not the object means the order of keys in the file does not matter.
    for (const Key& key : keys) {
        const Value* value = object.find(key.name);
        if (value && !value->is_null()) key.read(*value, config);
    }
    return config;
}

}  // namespace

Result<AppConfig, std::string> read_app_config(std::string_view text) { return json_reader::read(text, read_record); }

Result<std::string, std::string> write_app_config(const AppConfig& config) {
    Json document = Json::object();
    // ordered_json keeps insertion order, so the output follows the table.
    for (const Key& key : keys) document[std::string(key.name)] = key.write(config);
    return json_reader::write(document, 2);
}

}  // namespace app
