// The output jobs of the current settings: one per exported frame size, each
// with its ffmpeg command (two for a two-pass encode), its file name with the
// settings hash, and its command checks; commands edited by hand survive.
// The rules the rebuild applies are here as pure functions too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ops/problems.hpp"

#include "app/state/video_editor_app.hpp"
#include "engine/ffmpeg/spec.hpp"
#include "engine/framing/framing.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/media/tools.hpp"

namespace app {

// A two-pass encode runs exactly when it is asked for, the video is encoded
// by a software encoder (not copied) and the output is a video file.
bool two_pass_in_effect(bool enabled, std::string_view video_codec, const OutputMode& mode);

// The video bit rate in kbit/s that fills the target size over the clip (at
// least 0.001 s) after the audio's share (none without audio); at least 1,
// saturating.
std::uint64_t two_pass_kbps(double size_mb, double in_secs, double out_secs, std::string_view audio_codec,
                            bool with_audio = true);

// The source frames from IN to OUT over the length, in frames per second:
// counted in the frame times when they are known, on the nominal grid for a
// constant rate, else the file's average rate; 0 when none of these is known.
double clip_fps(const MediaInfo& media, const media::FrameTimes* times, double in_secs, double out_secs);

// The pixel format forced on a hardware encoder: "p010le" for a deep source
// on an encoder checked to take 10-bit input when no tone-mapping applies,
// else "nv12"; none for software encoders and copy.
std::optional<std::string> hardware_pix_fmt(std::string_view video_codec, const std::optional<std::string>& source_pix_fmt,
                                            bool tonemap, const ToolCheck* tools);

// The preset argument: the family's list for a hardware encoder (its default
// when the index is outside), the software list for x264 and x265, none else.
std::string preset_for(std::string_view video_codec, std::size_t preset, std::size_t nvenc_preset,
                       std::size_t qsv_preset, std::size_t amf_quality);

// Whether a frame keeps the source picture as it is, an odd last column or
// row aside: stream copy then needs no transform at all.
bool keeps_source_frame(const framing::OutputFrame& frame, std::uint32_t src_w, std::uint32_t src_h);

// Whether the installed ffmpeg predates 5.1 and names its frame-rate option
// "-vsync" (unknown versions are taken as current).
bool uses_vsync_option(const ToolCheck* tools);

}  // namespace app

namespace app::ops {

// The kind of output of the chosen container.
OutputMode output_mode(const VideoEditorApp& app);
// The frame sizes to export: every ticked one in list order; one absent
// entry (the whole source frame) for mp3 or when none is ticked.
std::vector<std::optional<std::size_t>> selected_variants(const VideoEditorApp& app);

// The picture the frame sizes work in: the source, and the black-bar
// content rectangle in force for the open file.
framing::PictureBounds picture_bounds(const VideoEditorApp& app);
// The measurement's say for the open file at the current IN and OUT.
BarsStatus bars_status(const VideoEditorApp& app);

// Rebuilds the jobs, the problems and the output name from the state; the
// one way the jobs change. Jobs edited by hand are kept while their frame
// size is exported.
void regenerate_command(VideoEditorApp& app);
// Regenerates the jobs once the frame scan of the open file has ended, when
// they were built without its times (where to open a source that cannot seek
// by key frame, the frames a two-pass encode counts).
void adopt_frame_index(VideoEditorApp& app);
// Checks every job's commands afresh.
void check_jobs(VideoEditorApp& app);
// The failing checks as sentences, empty while any problem stands.
std::vector<std::string> check_failures(const VideoEditorApp& app, bool name_outputs);

}  // namespace app::ops
