// Frame numbering shared by the preview: which frame a time shows and when a
// frame starts.
#pragma once

#include <cstdint>

// The index of the frame shown at time t (seconds), for a video stream that
// starts at `start` with `fps` frames per second. Never negative.
std::int64_t frame_index_at(double t, double start, double fps);

// The time at which frame n starts: 0 for n below 1.
double frame_time(std::int64_t n, double start, double fps);

// The start of the last frame worth asking for: the duration less one frame,
// taken down to whole milliseconds so that a decode time written in ms lands
// inside the last frame; at least 0. A rate that is not a positive number
// takes off nothing.
double last_frame_time(double duration, double fps);
