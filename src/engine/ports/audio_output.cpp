/*
 * Mixes the samples of several sinks into one buffer while their owners pause or drop them from
 * another thread. A Sink and the output's list share one state: the Sink only sets atomic flags,
 * and rendering reads them, pulls the samples and takes stopped or ended states off the list.
 */
#include "engine/ports/audio_output.hpp"

#include <algorithm>

namespace ports {

void SinkState::render(std::int16_t* samples, std::size_t count) {
    std::size_t written = 0;
    // A paused source isn't read, so playing goes on where it stopped.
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
        // The list holds its own reference, so without the flag the replaced sink would play on.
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
        // From here the output's thread may use the state, so its source is set before.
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
        // A sink that ends in this call leaves the list in the next one.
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
            // With 2048 scratch samples, a request for 5000 is mixed as 2048, 2048 and 904.
            std::size_t part = std::min(count - done, scratch_.size());
            live[k]->render(scratch_.data(), part);
            for (std::size_t i = 0; i < part; ++i) {
                // Summed as int, so 30000 + 10000 is cut to 32767 instead of wrapping round.
                int sum = int(samples[done + i]) + int(scratch_[i]);
                samples[done + i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
            }
            done += part;
        }
    }
}

}  // namespace ports
