/*
 * Builds the ffmpeg command that decodes the enabled tracks into one interleaved pipe, and runs
 * the player's sound around it. play_audio() starts that command and gives its pipe to a mixer
 * behind a sink on the audio output; stop_audio() takes this down and keeps the last levels for
 * display. The GUI and the mixer share a TrackMeters object guarded by its mutex, with gains going
 * in and levels coming out. Track i has to mean the same stream in enabled_streams, the filter
 * graph, the gains and the levels.
 */
#include "engine/preview/player_audio.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/time_code.hpp"
#include "engine/media/media.hpp"
#include "engine/ports/audio_output.hpp"
#include "engine/preview/grab.hpp"
#include "engine/preview/mixer.hpp"
#include "engine/preview/player.hpp"
#include "base/text.hpp"

namespace player {

// ---- The decode command ----

platform::ProcessSpec audio_command(const std::filesystem::path& ffmpeg, const std::string& media_path,
                                    const std::vector<std::uint32_t>& streams, double t, double duration) {
    // Needs at least one stream, since [t0] is mapped even for an empty list; play_audio() returns
    // before that case.
    const std::size_t n = streams.size();
    std::string graph;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) graph += ';';
        // Streams 0 and 2 become [t0] and [t1]. Several tracks are padded with silence because
        // amerge ends with its shortest input, which would cut off the longer ones.
        graph += fmt::format("[0:a:{}]aformat=sample_fmts=s16:sample_rates={}:channel_layouts=stereo{}[t{}]",
                             streams[i], ports::output_rate, n > 1 ? ",apad" : "", i);
    }
    if (n > 1) {
        std::string labels;
        for (std::size_t i = 0; i < n; ++i) labels += fmt::format("[t{}]", i);
        // The label order fixes the channel order. Two stereo tracks give four channels, so one
        // sample moment takes 8 bytes in the pipe.
        graph += fmt::format(";{}amerge=inputs={}[mix]", labels, n);
    }

    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(ffmpeg);
    spec.creation_flags = platform::CREATE_NO_WINDOW;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Null;
    auto& a = spec.args;
    // The seek goes before -i, so it applies to the input and not to the output.
    a = grab::seek_args(t);
    a.insert(a.end(), {"-i", media_path, "-vn", "-filter_complex", graph, "-map",
         n > 1 ? "[mix]" : "[t0]"});
    // The padded tracks never end by themselves.
    if (n > 1 && duration > t) a.insert(a.end(), {"-t", time_code::format_duration(duration - t)});
    // No channel count is given: it follows from the graph, two for each stream.
    a.insert(a.end(), {"-f", "s16le", "-ar", fmt::format("{}", ports::output_rate), "-"});
    return spec;
}

// ---- The player's audio ----

std::vector<float> VideoPlayer::gains_in_stream_order() const {
    std::vector<float> gains;
    gains.reserve(enabled_streams.size());
    for (auto stream : enabled_streams) {
        auto found = std::find_if(track_gains.begin(), track_gains.end(),
                                  [&](const auto& pair) { return pair.first == stream; });
        // A stream without an entry plays at unchanged volume; with duplicate entries the first
        // one counts.
        gains.push_back(found != track_gains.end() ? found->second : 1.0f);
    }
    return gains;
}

// Returning early leaves the video playing without sound. The output device is opened at the first
// start that needs it and kept for later ones.
void VideoPlayer::play_audio(const std::filesystem::path& media, double t) {
    const std::size_t n = enabled_streams.size();
    if (n == 0) return;
    const std::string path = platform::path_to_utf8(media);
    if (text::decode_lossy(path) != path) return;  // no sound for a path that is not Unicode text
    auto spec = audio_command(media::resolve_tool("ffmpeg", ffmpeg_path), path, enabled_streams, t, duration);
    if (!output_stream) {
        if (!open_audio_output) return;
        auto opened = open_audio_output();
        if (!opened) {
            audio_failure = opened.error();  // tried again at the next start
            return;
        }
        output_stream = std::move(opened.value());
        audio_failure.reset();
    }
    auto spawned = platform::Child::spawn(spec);
    if (!spawned) return;
    platform::Child child = std::move(spawned.value());

    auto gains = gains_in_stream_order();
    auto shared = std::make_shared<TrackMeters>();
    // One silent entry for each track, so track_level() has an answer before the mixer has
    // measured anything.
    shared->levels.assign(n, silence_db);
    // Copied here because the mixer takes the vector itself on the next line.
    shared->gains = gains;
    auto mixer = std::make_unique<MixSource>(child.take_stdout(), std::move(gains), shared);
    // Held until the first picture starts the clock.
    sink = output_stream->add_sink(std::move(mixer), !clock.has_value());
    meters = std::move(shared);
    audio_child = std::move(child);
}

void VideoPlayer::stop_audio() {
    // Without live meters the earlier frozen levels stay, so stopping twice does not lose them.
    if (meters) {
        std::vector<float> levels;
        {
            // The audio thread may be writing levels, so they are copied under the lock and paired
            // with their streams after it is released.
            std::lock_guard lock(meters->mutex);
            levels = meters->levels;
        }
        if (!levels.empty()) {
            std::vector<std::pair<std::uint32_t, float>> frozen;
            // Pairs by position, which is right only while enabled_streams is still the list this
            // audio was started with.
            for (std::size_t i = 0; i < levels.size() && i < enabled_streams.size(); ++i)
                frozen.emplace_back(enabled_streams[i], levels[i]);
            frozen_levels = std::move(frozen);
        }
        meters.reset();
    }
    sink.reset();
    if (audio_child) {
        kill_in_background(std::move(*audio_child));
        audio_child.reset();
    }
}

void VideoPlayer::set_track_gains(const std::vector<std::pair<std::uint32_t, float>>& gains) {
    // Compared as numbers: a gain that is not a number always counts as changed.
    bool same = gains.size() == track_gains.size() &&
                std::equal(gains.begin(), gains.end(), track_gains.begin(), [](const auto& a, const auto& b) {
                    return a.first == b.first && a.second == b.second;
                });
    if (same) return;
    // Kept even when no sound is running, because the next play_audio() reads it.
    track_gains = gains;
    if (!meters) return;
    auto ordered = gains_in_stream_order();
    std::lock_guard lock(meters->mutex);
    // The mixer counts on one gain for each of its tracks, so a list of another length is not
    // handed over.
    if (meters->gains.size() == ordered.size()) meters->gains = ordered;
}

void VideoPlayer::set_enabled_audio_streams(const std::vector<std::uint32_t>& streams,
                                            const std::filesystem::path& media) {
    if (streams == enabled_streams) return;
    // While not playing, the list is merely stored and the next play() uses it.
    if (state != PlayState::Playing) {
        enabled_streams = streams;
        return;
    }
    // Has to come before the new list is stored, or the old levels would be frozen under the wrong
    // streams. The restart begins at the current position, and with the clock already running its
    // sink is not held back.
    stop_audio();
    enabled_streams = streams;
    play_audio(media, position);
}

// Live meters take precedence, and a stream that is not enabled then has no level.
std::optional<float> VideoPlayer::track_level(std::uint32_t ordinal) const {
    if (meters) {
        auto found = std::find(enabled_streams.begin(), enabled_streams.end(), ordinal);
        if (found == enabled_streams.end()) return std::nullopt;
        auto i = static_cast<std::size_t>(found - enabled_streams.begin());
        std::lock_guard lock(meters->mutex);
        if (i >= meters->levels.size()) return std::nullopt;
        return meters->levels[i];
    }
    // Looked up by stream number and not by position, because the enabled list may have changed
    // since the sound stopped.
    if (frozen_levels)
        for (const auto& [stream, level] : *frozen_levels)
            if (stream == ordinal) return level;
    return std::nullopt;
}

}  // namespace player
