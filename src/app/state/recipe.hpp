// A snapshot of everything a batch of exports is rebuilt from: the source,
// the trim range, the frame sizes, texts, tracks, jobs and encode choices.
// The items of a batch share one; reopening takes a deep copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/state/outputs.hpp"
#include "app/state/timeline_view.hpp"
#include "engine/audio/settings.hpp"
#include "engine/framing/framing.hpp"
#include "engine/overlay/overlay.hpp"
#include "engine/preview/bars.hpp"

namespace app {

// A finished black-bar result with the picture size it was measured on.
struct RecipeBars {
    bars::Outcome result;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Recipe {
    std::filesystem::path source;
    double in_secs = 0;
    double out_secs = 0;
    double playhead = 0;
    TimelineView view;
    std::string output_dir;
    std::vector<framing::FrameVariant> frame_variants;
    std::vector<TextBox> texts;
    std::vector<AudioTrack> tracks;
    std::optional<Sidechain> sidechain;
    std::vector<std::string> arnndn_model_paths;
    std::vector<OutputJob> jobs;
    std::size_t selected_job = 0;
    std::optional<RecipeBars> bars;

    std::size_t container = 0;
    std::size_t video_codec = 0;
    std::size_t audio_codec = 1;
    std::size_t preset = 4;
    std::size_t nvenc_preset = 3;
    std::size_t qsv_preset = 3;
    std::size_t amf_quality = 1;
    std::size_t gif_dither = 0;
    std::size_t gif_palette = 0;
    std::uint32_t crf = 18;
    std::uint32_t gif_colors = 256;
    std::uint32_t webp_quality = 75;
    std::uint32_t webp_effort = 4;
    double two_pass_size_mb = 500;
    double anim_fps = 15;
    bool apply_tonemapping = false;
    bool faststart = true;
    bool two_pass_enabled = false;
    bool anim_loop = true;
    bool webp_lossless = false;

    // Every list and text is held by value, so a copy shares nothing.
    Recipe clone() const { return *this; }
};

enum class ReopenAction : std::uint8_t { Update = 0, AddAsNew = 1, Discard = 2 };

}  // namespace app
