#include "toolkit/audio_device.hpp"

#include <optional>
#include <string>

#include <SDL.h>

namespace toolkit {

namespace {

// The device runs from open to close and is never paused or locked: its
// callback may wait on a pipe, and SDL holds the device lock meanwhile.
// Pausing is the sinks' business.
class SdlAudioOutput final : public ports::AudioOutput {
public:
    SdlAudioOutput() = default;
    ~SdlAudioOutput() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::optional<std::string> open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return std::string("The audio system could not be started: ") + SDL_GetError();
        subsystem_ = true;
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(ports::output_rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(ports::output_channels);
        wanted.samples = 1024;
        wanted.callback = &SdlAudioOutput::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to the device's own format.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) return std::string("The audio device could not be opened: ") + SDL_GetError();
        SDL_PauseAudioDevice(device_, 0);
        return std::nullopt;
    }

private:
    static void SDLCALL callback(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlAudioOutput*>(userdata);
        // Every byte is written: SDL does not clear the buffer.
        self->render(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 2);
        if (length % 2 != 0) stream[length - 1] = 0;
    }

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
};

}  // namespace

Result<std::unique_ptr<ports::AudioOutput>, std::string> open_audio_output() {
    auto output = std::make_unique<SdlAudioOutput>();
    if (auto error = output->open()) return Err(std::move(*error));
    return std::unique_ptr<ports::AudioOutput>(std::move(output));
}

}  // namespace toolkit
