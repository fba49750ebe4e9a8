/*
 * Runs preview playback: play() starts ffmpeg and a detached reader thread that pushes whole RGBA
 * frames into a small bounded channel, and poll() on the GUI thread takes out the frames the wall
 * clock says are due and uploads the newest. The clock starts with the first uploaded picture, and
 * the held audio sink is released at the same moment. After a poll that was not short of frames
 * the pacer thread is armed for the next frame's time, and its repaint request leads to the next
 * poll. Pausing keeps the decode alive for stepping and resuming, while stop_playback() ends it.
 */
#include "engine/preview/player.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/preview/frame_numbers.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/media/media.hpp"
#include "engine/ports/repaint.hpp"
#include "engine/preview/grab.hpp"
#include "platform/sleep.hpp"
#include "platform/thread.hpp"
#include "base/text.hpp"

namespace player {

namespace {

using namespace std::chrono_literals;

// Pixel rate of 1920 x 1080 at 120 frames per second: one filter thread each.
constexpr double pixels_per_decode_thread = 248'832'000.0;
constexpr double max_preview_width = 854.0;
constexpr auto pacer_park_margin = 20ms;
// Puts the wake-up just past the frame boundary, so that the floor in poll() already counts the
// frame and does not fall short by a rounding error.
constexpr auto deadline_slack = 100us;
constexpr auto meter_repaint = 50ms;

// Waits until woken (the stop counts as a wake-up) or the timeout passes.
void park(PacerShared& shared, std::optional<Clock::duration> timeout) {
    // The predicate filters out spurious wake-ups, and a wake-up set before the wait returns at
    // once instead of being lost. Clearing the flag at the end consumes it.
    std::unique_lock lock(shared.mutex);
    auto ready = [&] { return shared.woken || shared.stop.load(); };
    if (timeout)
        shared.signal.wait_for(lock, *timeout, ready);
    else
        shared.signal.wait(lock, ready);
    shared.woken = false;
}

}  // namespace

double preview_rate(double fps) { return std::isfinite(fps) && fps > 0.0 ? fps : 25.0; }

// ---- Pacer ----

std::optional<Pacer> Pacer::start(ports::ContextHandle context) {
    // Owned by both the Pacer and its detached thread, so the state outlives whichever goes first.
    auto shared = std::make_shared<PacerShared>();
    try {
        platform::spawn("frame pacer", [shared, context = std::move(context)]() mutable {
            pace(shared, std::move(context));
        }).detach();
    } catch (const std::runtime_error&) {
        // Playback goes on without a pacer: poll() falls back to repaint::wake_in, and the next
        // fresh start in play() tries again.
        return std::nullopt;
    }
    return Pacer(std::move(shared));
}

Pacer& Pacer::operator=(Pacer&& other) noexcept {
    if (this != &other) {
        // The thread this object already had must be told to stop before its state is replaced, or
        // it would stay parked with nobody left to reach it.
        release();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

Pacer::~Pacer() { release(); }

void Pacer::release() {
    if (!shared_) return;
    shared_->stop.store(true);
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // thread's check and its wait. The thread is not joined; it may still be finishing a short
        // precise sleep.
        std::lock_guard lock(shared_->mutex);
        shared_->woken = true;
    }
    shared_->signal.notify_all();
    shared_.reset();
}

// Replaces any earlier deadline. The pending wake-up makes a thread parked for the old one work
// out its wait again.
void Pacer::wake_at(Clock::time_point deadline) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->deadline = deadline;
        shared_->woken = true;
    }
    shared_->signal.notify_one();
}

void Pacer::cancel() {
    std::lock_guard lock(shared_->mutex);
    shared_->deadline.reset();
}

// Waits in two stages: a deadline 50 ms away is parked on for 30 ms, which a new deadline can
// interrupt, and the last 20 ms are slept precisely, which it cannot.
void pace(std::shared_ptr<PacerShared> shared, ports::ContextHandle context) {
    while (!shared->stop.load()) {
        std::optional<Clock::time_point> deadline;
        {
            std::lock_guard lock(shared->mutex);
            deadline = shared->deadline;
        }
        if (!deadline) {
            park(*shared, std::nullopt);
            continue;
        }
        // A deadline already past counts as zero, skips both waits and fires at once.
        auto remaining = std::max(*deadline - Clock::now(), Clock::duration::zero());
        if (remaining > pacer_park_margin) {
            park(*shared, remaining - pacer_park_margin);
            continue;
        }
        if (remaining > Clock::duration::zero()) platform::sleep_until_precisely(*deadline);
        bool due = false;
        {
            std::lock_guard lock(shared->mutex);
            // The deadline may have been moved or cancelled during the precise sleep, so it fires
            // only if unchanged. Clearing it makes it fire once; a changed one is picked up by the
            // next round.
            if (shared->deadline == deadline) {
                shared->deadline.reset();
                due = true;
            }
        }
        if (due) repaint::wake(*context);
    }
}

// ---- Reader and children ----

bool deliver(const channel::Sender<FrameItem>& sender, std::atomic<std::int64_t>& queued, ports::Context& context,
             ports::Image image) {
    // The frame is sent before it is counted, so the GUI can take it and subtract first. The count
    // then goes from 0 to -1 and fetch_add returns -1, which is why the test below accepts values
    // under zero.
    if (!sender.send(std::make_unique<ports::Image>(std::move(image)))) return false;
    // The GUI may have emptied the channel since its last look: wake it.
    if (queued.fetch_add(1) <= 0) repaint::wake(context);
    return true;
}

void read_frames(platform::Pipe pipe, channel::Sender<FrameItem> sender, ports::ContextHandle context,
                 QueuedCount queued, std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying, so the product is not computed in 32 bits. A frame of 854 x 480
    // takes 1,639,680 bytes.
    const std::size_t frame_size = std::size_t(width) * height * 4;
    while (true) {
        ports::Image image{width, height, std::vector<std::uint8_t>(frame_size)};
        // A short read means the pipe ended, and a partly filled last frame is dropped with it. A
        // zero size needs its own test, because reading 0 of 0 bytes would look like success for
        // ever.
        if (frame_size == 0 || pipe.read_full(reinterpret_cast<char*>(image.rgba.data()), frame_size) != frame_size) {
            (void)sender.send(nullptr);
            // The end marker is not counted in queued, so the wake-up is sent whatever the count
            // says.
            repaint::wake(*context);
            break;
        }
        // Fails once stop_playback() has replaced the receiver, which is how this thread learns
        // that its decode is no longer wanted.
        if (!deliver(sender, *queued, *context, std::move(image))) break;
    }
    pipe.close();
}

void kill_in_background(platform::Child child) {
    std::thread([child = std::move(child)]() mutable { platform::kill_and_wait(child); }).detach();
}

// ---- Decode shape and command ----

DecodeShape decode_shape(std::uint32_t width, std::uint32_t height, double fps, unsigned processors) {
    // A width of 0 is what play() takes as nothing to play.
    if (width == 0 || height == 0) return {0, 0, 1};
    DecodeShape shape;
    double rate = std::max(fps, 1.0);
    // For 3840 x 2160 at 60 frames per second this is 497,664,000 / 248,832,000 = 2 threads. Rates
    // under 1 count as 1, and the result is then held between 1 and the processor count, with an
    // unknown count of 0 taken as 1.
    auto threads = numeric::saturate<std::uint64_t>(std::ceil(rate * double(width) * double(height) / pixels_per_decode_thread));
    if (threads == 0) threads = 1;
    else threads = std::min<std::uint64_t>(threads, processors > 0 ? processors : 1);
    shape.threads = threads;
    double s = std::min(max_preview_width / double(width), 1.0);
    // Round up to even; only the width is limited.
    shape.width = (static_cast<std::uint32_t>(double(width) * s) + 1) & ~1u;
    // Uses the same scale as the width: 3840 x 2160 becomes 854 x 480, from 480.375 cut to 480. A
    // small source is not enlarged, though an odd side grows by one pixel.
    shape.height = (static_cast<std::uint32_t>(double(height) * s) + 1) & ~1u;
    return shape;
}

platform::ProcessSpec video_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                    double position, std::uint32_t width, std::uint32_t height, double fps,
                                    std::uint64_t threads, const media::FrameTimes* times) {
    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(ffmpeg);
    spec.creation_flags = platform::CREATE_NO_WINDOW;  // normal priority: the user watches it
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    // Nobody reads the messages, and an unread pipe could fill up and stall ffmpeg.
    spec.stderr_mode = platform::Stdio::Null;
    spec.args = {"-filter_threads", fmt::format("{}", threads)};
    grab::Opening open = grab::opening(times, position);
    spec.args.insert(spec.args.end(), open.input.begin(), open.input.end());
    // The trim text is joined directly to setpts, so it must be empty or end with a comma.
    // Restarting the timestamps at zero and then forcing a constant rate lets the player number
    // pictures by counting them from start_frame. The size and pixel format must match what
    // read_frames expects, since raw video carries no header.
    spec.args.insert(spec.args.end(),
                     {"-i", platform::path_to_utf8(media), "-map", "0:V:0", "-vf",
                      fmt::format("{}setpts=PTS-STARTPTS,scale={}:{},fps={}", open.trim, width, height,
                                  ffmpeg::frame_rate_text(fps)),
                      "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
    return spec;
}

// ---- VideoPlayer ----

VideoPlayer::~VideoPlayer() { stop_playback(); }

void VideoPlayer::load(std::uint32_t width, std::uint32_t height, double duration_secs, double frame_rate,
                       double start_secs, std::shared_ptr<const media::FrameIndex> new_index) {
    stop_playback();
    index = std::move(new_index);
    shown_texture.reset();
    video_texture.reset();
    shown_time.reset();
    duration = std::isfinite(duration_secs) && duration_secs > 0.0 ? duration_secs : 0.0;
    position = 0.0;
    state = PlayState::Idle;
    fps = preview_rate(frame_rate);
    start = std::isfinite(start_secs) ? start_secs : 0.0;
    auto shape = decode_shape(width, height, fps, platform::processor_count());
    preview_width = shape.width;
    preview_height = shape.height;
    decode_threads = shape.threads;
}

void VideoPlayer::clear() {
    load(0, 0, 0.0, 25.0, 0.0);
    enabled_streams.clear();
    // Must follow load(), because stopping live audio there stores its last levels here.
    frozen_levels.reset();
}

// Resumes a paused decode that is still alive, else starts a new one at position. A resume
// continues with the next undelivered frame and does not look at position, so a jump has to drop
// the decode first, as park() does.
void VideoPlayer::play(const std::filesystem::path& media, const ports::ContextHandle& context, double end_time) {
    if (preview_width == 0) return;
    frozen_levels.reset();
    const std::int64_t end = frame_index_at(end_time, start, fps);

    if (state == PlayState::Paused && frames.valid() && video_child) {
        const std::int64_t next = start_frame + static_cast<std::int64_t>(received);
        // The end index is exclusive: with 200, frame 199 is the last one shown. An end at or
        // before the next frame is not armed, and playback runs on past it.
        end_frame = next < end ? std::optional(end) : std::nullopt;
        state = PlayState::Playing;
        // Has to be empty before play_audio(), which holds the sink back only while no clock runs.
        clock.reset();
        // Frames taken before the pause must not count as owed: with 90 received, the first poll
        // finds 91 due and takes one frame.
        clock_base = received;
        stop_audio();
        play_audio(media, frame_time(next, start, fps));
        // Frames already waiting in the channel wake nobody, since the reader signals only when
        // the count had dropped to zero, so the first poll has to be asked for.
        context->request_repaint();
        return;
    }

    stop_playback();
    if (!pacer) pacer = Pacer::start(context);
    const std::int64_t first = frame_index_at(position, start, fps);
    end_frame = first < end ? std::optional(end) : std::nullopt;

    // Where the source cannot seek by key frame the decode starts exactly at
    // the frame the clock counts from. The GUI thread never waits for the
    // index: while it scans, the decode starts from the beginning.
    const std::atomic<bool> no_cancel{false};
    const media::FrameTimes* times = grab::times_of(index, no_cancel, std::chrono::milliseconds(0));
    const double from = times ? frame_time(first, start, fps) : position;
    auto spawned = platform::Child::spawn(video_command(media::resolve_tool("ffmpeg", ffmpeg_path), media, from,
                                                        preview_width, preview_height, fps, decode_threads, times));
    if (!spawned) return;
    video_child = std::move(spawned.value());
    // With three frames waiting the reader is held up, and through the pipe ffmpeg too, which
    // bounds the memory and keeps the decode near playback speed.
    auto [sender, receiver] = channel::make_bounded<FrameItem>(3);
    frames = std::move(receiver);
    // A fresh counter for each decode, because the previous reader may still be adding to the old
    // one.
    queued = std::make_shared<std::atomic<std::int64_t>>(0);
    state = PlayState::Playing;
    clock.reset();
    start_frame = first;
    received = 0;
    clock_base = 0;
    play_audio(media, frame_time(first, start, fps));
    std::thread(read_frames, video_child->take_stdout(), std::move(sender), context, queued, preview_width,
                preview_height)
        .detach();
}

// The decode and its waiting frames are kept, so step_on() and play() can continue from them.
void VideoPlayer::pause() {
    if (state != PlayState::Playing) return;
    state = PlayState::Paused;
    cancel_pacer();
    stop_audio();
}

void VideoPlayer::stop() {
    stop_playback();
    frozen_levels.reset();
    state = PlayState::Idle;
}

void VideoPlayer::park(double t) {
    stop_playback();
    frozen_levels.reset();
    // NaN would pass through clamp unchanged, so it is turned into 0 first.
    position = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, duration);
    if (state == PlayState::Playing) state = PlayState::Paused;
}

// Ends the decode but leaves state, position and end_frame to the caller. Live audio leaves its
// last levels in frozen_levels, so callers that do not want them reset that field afterwards.
void VideoPlayer::stop_playback() {
    frames = channel::Receiver<FrameItem>();
    clock.reset();
    cancel_pacer();
    stop_audio();
    if (video_child) {
        kill_in_background(std::move(*video_child));
        video_child.reset();
    }
}

// Moves an end point that is already armed and does not arm a new one. If the next frame is 150
// and OUT moves to 140, the end is disarmed and playback continues.
void VideoPlayer::set_out_point(double out_time) {
    if (!end_frame) return;
    const std::int64_t end = frame_index_at(out_time, start, fps);
    if (start_frame + static_cast<std::int64_t>(received) < end)
        end_frame = end;
    else
        end_frame.reset();
}

void VideoPlayer::poll(const ports::ContextHandle& context) {
    if (state != PlayState::Playing || !frames.valid()) return;
    const auto now = Clock::now();
    const double elapsed = clock ? std::chrono::duration<double>(now - *clock).count() : 0.0;
    const double rate = fps;  // any finite rate above 0, also below 1 frame per second
    // Total frames that should have been taken by now, the first being due at time zero. At 25
    // frames per second, 100 ms after a start from 0, this is floor(2.5) + 1 = 3. Without a clock
    // it asks for just one.
    const std::uint64_t due = clock_base + numeric::saturate<std::uint64_t>(std::floor(elapsed * rate)) + 1;

    FrameItem newest;
    bool ended = false, empty = false;
    while (due > received) {
        // Tested before receiving, so the frame at the end point stays in the channel for a later
        // step or resume.
        if (end_frame && *end_frame <= start_frame + static_cast<std::int64_t>(received)) break;
        auto got = frames.try_recv();
        if (got.has_value() && *got.value) {
            queued->fetch_sub(1);
            ++received;
            newest = std::move(*got.value);  // a late frame is dropped unseen
            continue;
        }
        // A value that gets here is the null end marker; a closed channel means the same.
        // Otherwise the decoder is merely late.
        if (got.has_value() || got.closed())
            ended = true;
        else
            empty = true;
        break;
    }

    if (newest) {
        const std::int64_t index = start_frame + static_cast<std::int64_t>(received) - 1;
        position = std::min(frame_time(index, start, fps), duration);
        upload_frame(*context, *newest);
        shown_time = position;
        if (!clock) {
            // Read again after the upload, so the time spent on the first picture is not counted
            // as playback. Starting the sink here lines the sound up with it.
            clock = Clock::now();
            if (sink) sink->play();
        }
    }
    if (duration <= position) {
        stop_playback();
        state = PlayState::Paused;
        return;
    }
    if (received > 0 && end_frame && *end_frame <= start_frame + static_cast<std::int64_t>(received)) {
        // An OUT at the end of the stream leaves the decode nothing to step
        // through: it has exited or is about to, so end and reap it now.
        const bool stream_end = *end_frame >= frame_index_at(duration, start, fps);
        end_frame.reset();
        state = PlayState::Paused;
        if (stream_end) {
            stop_playback();
            return;
        }
        // The decode stays alive here, so stepping or playing can go on from the frame at the end
        // point.
        cancel_pacer();
        stop_audio();
        return;
    }
    if (ended) {
        frames = channel::Receiver<FrameItem>();
        stop_playback();
        state = PlayState::Paused;
        return;
    }
    // Before the first picture there is nothing to time; the reader's wake-up brings the next
    // poll.
    if (!clock) return;
    if (!empty) {
        // Time of the next frame, counted from the clock's start. With 3 frames taken at 25 per
        // second it is 120 ms plus the slack, when due becomes 4. After an empty channel no
        // deadline is set, because the arriving frame wakes the GUI itself.
        auto ahead = std::chrono::duration<double>(double(received - clock_base) / rate);
        auto deadline = *clock + std::chrono::duration_cast<Clock::duration>(ahead) + deadline_slack;
        if (pacer)
            pacer->wake_at(deadline);
        else
            repaint::wake_in(*context, std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()),
                                                std::chrono::nanoseconds::zero()));
    }
    // Keeps the level meters moving when frames are slow or late.
    if (meters) repaint::wake_in(*context, meter_repaint);
}

// Takes one frame from the paused decode without waiting. NotReady changes nothing, so the caller
// can simply ask again.
StepOutcome VideoPlayer::step_on(const ports::ContextHandle& context) {
    while (true) {
        if (state != PlayState::Paused || !frames.valid()) return StepOutcome::NothingToStep;
        auto got = frames.try_recv();
        if (got.has_value() && *got.value) {
            queued->fetch_sub(1);
            const std::uint64_t n = received++;
            // The first frame of a decode is the one already shown.
            if (n == 0) continue;
            position = std::min(frame_time(start_frame + static_cast<std::int64_t>(n), start, fps), duration);
            frozen_levels.reset();
            upload_frame(*context, **got.value);
            shown_time = position;
            return StepOutcome::Shown;
        }
        if (got.has_value() || got.closed()) {
            stop_playback();
            return StepOutcome::NothingToStep;
        }
        return StepOutcome::NotReady;
    }
}

// Changes only what is on screen; position and any live decode stay as they are.
void VideoPlayer::show_still(ports::TextureHandle texture, double t) {
    shown_texture = std::move(texture);
    shown_time = t;
}

// Reuses the video texture while the size stays the same. It is kept apart from shown_texture, so
// a still put up by show_still() is replaced here and not overwritten.
void VideoPlayer::upload_frame(ports::Context& context, const ports::Image& image) {
    if (video_texture && video_texture->width() == image.width && video_texture->height() == image.height)
        video_texture->set(image);
    else
        video_texture = context.load_texture("video_frame", image);
    shown_texture = video_texture;
}

void VideoPlayer::cancel_pacer() {
    if (pacer) pacer->cancel();
}

}  // namespace player
