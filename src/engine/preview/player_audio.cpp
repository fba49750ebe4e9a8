#include "engine/preview/player_audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "engine/media/media.hpp"
#include "engine/preview/player.hpp"
#include "base/text.hpp"

namespace player {

namespace {

constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

std::int16_t to_sample(float sum) {
    float scaled = sum * 32768.0f;
    if (!(scaled > -32768.0f)) return -32768;  // also NaN, which cannot come from finite gains
    if (scaled > 32767.0f) return 32767;
    return static_cast<std::int16_t>(scaled);  // cut toward zero
}

std::int16_t little_endian_at(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

}  // namespace

// ---- Mixer ----

MixSource::MixSource(platform::Pipe pipe, std::vector<float> gains, std::shared_ptr<TrackMeters> meters)
    : gains_(std::move(gains)),
      power_(gains_.size(), 0.0f),
      levels_(gains_.size(), minus_infinity),
      frame_(gains_.size() * 4, 0),
      meters_(std::move(meters)),
      pipe_(std::move(pipe)),
      buffer_(std::max<std::size_t>(gains_.size(), 1) * pipe_buffer_per_track) {}

bool MixSource::read_frame() {
    std::size_t wanted = frame_.size();
    std::size_t got = 0;
    while (got < wanted) {
        if (buffer_start_ == buffer_end_) {
            std::ptrdiff_t n = pipe_.read(reinterpret_cast<char*>(buffer_.data()), buffer_.size());
            if (n <= 0) return false;
            buffer_start_ = 0;
            buffer_end_ = static_cast<std::size_t>(n);
        }
        std::size_t take = std::min(wanted - got, buffer_end_ - buffer_start_);
        std::memcpy(frame_.data() + got, buffer_.data() + buffer_start_, take);
        buffer_start_ += take;
        got += take;
    }
    return true;
}

void MixSource::end_block() {
    for (std::size_t i = 0; i < power_.size(); ++i) {
        float mean = power_[i] / static_cast<float>(meter_block);
        float block_level = mean > 0.0f ? 20.0f * std::log10(std::sqrt(mean)) : minus_infinity;
        float old = levels_[i];
        levels_[i] = block_level > old ? block_level : std::max(old - meter_fall_db, block_level);
        power_[i] = 0.0f;
    }
    block_ = 0;
    if (!meters_) return;
    std::lock_guard lock(meters_->mutex);
    // Both lists keep their length from the start; copy what fits.
    std::copy_n(levels_.begin(), std::min(levels_.size(), meters_->levels.size()), meters_->levels.begin());
    std::copy_n(meters_->gains.begin(), std::min(gains_.size(), meters_->gains.size()), gains_.begin());
}

std::optional<std::int16_t> MixSource::next() {
    if (pending_) return std::exchange(pending_, std::nullopt);
    if (ended_ || frame_.empty()) return std::nullopt;
    if (!read_frame()) {
        ended_ = true;
        return std::nullopt;
    }
    float left = 0.0f, right = 0.0f;
    constexpr float scale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < gains_.size(); ++i) {
        float l = static_cast<float>(little_endian_at(&frame_[4 * i])) * scale * gains_[i];
        float r = static_cast<float>(little_endian_at(&frame_[4 * i + 2])) * scale * gains_[i];
        left += l;
        right += r;
        power_[i] += (l * l + r * r) * 0.5f;
    }
    if (++block_ == meter_block) end_block();
    pending_ = to_sample(right);
    return to_sample(left);
}

std::size_t MixSource::fill(std::int16_t* samples, std::size_t count) {
    std::size_t written = 0;
    while (written < count) {
        auto sample = next();
        if (!sample) break;
        samples[written++] = *sample;
    }
    return written;
}

// ---- Sinks and the output stream ----

void SinkState::render(std::int16_t* samples, std::size_t count) {
    std::size_t written = 0;
    if (!paused.load() && !stopped.load() && !ended.load() && source) {
        written = source->fill(samples, count);
        if (written < count) {
            ended.store(true);
            source.reset();  // with its end of the pipe, here on the output's thread
        }
    }
    std::fill(samples + written, samples + count, std::int16_t{0});
}

Sink& Sink::operator=(Sink&& other) noexcept {
    if (this != &other) {
        if (state_) state_->stopped.store(true);
        state_ = std::move(other.state_);
    }
    return *this;
}

Sink::~Sink() {
    if (state_) state_->stopped.store(true);
}

void Sink::pause() {
    if (state_) state_->paused.store(true);
}

void Sink::play() {
    if (state_) state_->paused.store(false);
}

bool Sink::paused() const { return state_ && state_->paused.load(); }

AudioOutput::AudioOutput() : list_(std::make_shared<List>()) {}

Sink AudioOutput::add_sink(std::unique_ptr<SampleSource> source, bool paused) {
    auto state = std::make_shared<SinkState>();
    state->paused.store(paused);
    state->source = std::move(source);
    {
        std::lock_guard lock(list_->mutex);
        list_->sinks.push_back(state);
    }
    return Sink(std::move(state));
}

void AudioOutput::render(std::int16_t* samples, std::size_t count) {
    // The copies keep every sink alive past the lock, so a finished sink
    // (and its source with the pipe) is released here, after the lock.
    std::array<std::shared_ptr<SinkState>, max_sinks> live;
    std::size_t n = 0;
    {
        std::lock_guard lock(list_->mutex);
        auto& sinks = list_->sinks;
        for (const auto& sink : sinks)
            if (n < max_sinks) live[n++] = sink;
        std::erase_if(sinks, [](const std::shared_ptr<SinkState>& sink) {
            return sink->stopped.load() || sink->ended.load();
        });
    }
    std::fill(samples, samples + count, std::int16_t{0});
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 0) {
            live[0]->render(samples, count);
            continue;
        }
        for (std::size_t done = 0; done < count;) {
            std::size_t part = std::min(count - done, scratch_.size());
            live[k]->render(scratch_.data(), part);
            for (std::size_t i = 0; i < part; ++i) {
                int sum = int(samples[done + i]) + int(scratch_[i]);
                samples[done + i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
            }
            done += part;
        }
    }
}

// ---- The decode command ----

platform::ProcessSpec audio_command(const std::filesystem::path& ffmpeg, const std::string& media_path,
                                    const std::vector<std::uint32_t>& streams, double t, double duration) {
    const std::size_t n = streams.size();
    std::string graph;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) graph += ';';
        graph += fmt::format("[0:a:{}]aformat=sample_fmts=s16:sample_rates={}:channel_layouts=stereo{}[t{}]",
                             streams[i], output_rate, n > 1 ? ",apad" : "", i);
    }
    if (n > 1) {
        std::string labels;
        for (std::size_t i = 0; i < n; ++i) labels += fmt::format("[t{}]", i);
        graph += fmt::format(";{}amerge=inputs={}[mix]", labels, n);
    }

    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(ffmpeg);
    spec.creation_flags = platform::CREATE_NO_WINDOW;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Null;
    auto& a = spec.args;
    a = {"-ss", media::format_duration(t), "-i", media_path, "-vn", "-filter_complex", graph, "-map",
         n > 1 ? "[mix]" : "[t0]"};
    // The padded tracks never end by themselves.
    if (n > 1 && duration > t) a.insert(a.end(), {"-t", media::format_duration(duration - t)});
    a.insert(a.end(), {"-f", "s16le", "-ar", fmt::format("{}", output_rate), "-"});
    return spec;
}

// ---- The player's audio ----

std::vector<float> VideoPlayer::gains_in_stream_order() const {
    std::vector<float> gains;
    gains.reserve(enabled_streams.size());
    for (auto stream : enabled_streams) {
        auto found = std::find_if(track_gains.begin(), track_gains.end(),
                                  [&](const auto& pair) { return pair.first == stream; });
        gains.push_back(found != track_gains.end() ? found->second : 1.0f);
    }
    return gains;
}

void VideoPlayer::play_audio(const std::filesystem::path& media, double t) {
    const std::size_t n = enabled_streams.size();
    if (n == 0) return;
    const std::string path = platform::path_to_utf8(media);
    if (text::decode_lossy(path) != path) return;  // no sound for a path that is not Unicode text
    auto spec = audio_command(media::resolve_tool("ffmpeg", ffmpeg_path), path, enabled_streams, t, duration);
    if (!output_stream) {
        if (!open_audio_output) return;
        auto opened = open_audio_output();
        if (!opened) return;  // tried again at the next start
        output_stream = std::move(opened.value());
    }
    auto spawned = platform::Child::spawn(spec);
    if (!spawned) return;
    platform::Child child = std::move(spawned.value());

    auto gains = gains_in_stream_order();
    auto shared = std::make_shared<TrackMeters>();
    shared->levels.assign(n, minus_infinity);
    shared->gains = gains;
    auto mixer = std::make_unique<MixSource>(child.take_stdout(), std::move(gains), shared);
    // Held until the first picture starts the clock.
    sink = output_stream->add_sink(std::move(mixer), !clock.has_value());
    meters = std::move(shared);
    audio_child = std::move(child);
}

void VideoPlayer::stop_audio() {
    if (meters) {
        std::vector<float> levels;
        {
            std::lock_guard lock(meters->mutex);
            levels = meters->levels;
        }
        if (!levels.empty()) {
            std::vector<std::pair<std::uint32_t, float>> frozen;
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
    track_gains = gains;
    if (!meters) return;
    auto ordered = gains_in_stream_order();
    std::lock_guard lock(meters->mutex);
    if (meters->gains.size() == ordered.size()) meters->gains = ordered;
}

void VideoPlayer::set_enabled_audio_streams(const std::vector<std::uint32_t>& streams,
                                            const std::filesystem::path& media) {
    if (streams == enabled_streams) return;
    if (state != PlayState::Playing) {
        enabled_streams = streams;
        return;
    }
    stop_audio();
    enabled_streams = streams;
    play_audio(media, position);
}

std::optional<float> VideoPlayer::track_level(std::uint32_t ordinal) const {
    if (meters) {
        auto found = std::find(enabled_streams.begin(), enabled_streams.end(), ordinal);
        if (found == enabled_streams.end()) return std::nullopt;
        auto i = static_cast<std::size_t>(found - enabled_streams.begin());
        std::lock_guard lock(meters->mutex);
        if (i >= meters->levels.size()) return std::nullopt;
        return meters->levels[i];
    }
    if (frozen_levels)
        for (const auto& [stream, level] : *frozen_levels)
            if (stream == ordinal) return level;
    return std::nullopt;
}

}  // namespace player
