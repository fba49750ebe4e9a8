// The playback audio output on SDL's default audio device.
#pragma once

#include "engine/ports/audio_output.hpp"

namespace toolkit {

// Opens the default device for signed 16-bit stereo at 48 kHz (SDL converts
// to whatever the device takes) and starts pulling from the output's sinks.
// The error is a sentence.
Result<std::unique_ptr<ports::AudioOutput>, std::string> open_audio_output();

}  // namespace toolkit
