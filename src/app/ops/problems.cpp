/*
 * Judges the settings of one rebuild and turns each obstacle to the export into a sentence for the
 * user. export_problems settles the mode on a copy of the inputs, then passes that copy to one
 * checker per concern. The checkers append to a shared list and never read what another one added,
 * so their call order decides only the order of the sentences. They look at the inputs and at
 * whether folders, models and fonts exist on disk. Some answers still on their way, such as a
 * hardware test or key frame scan, count as problems too. check_failures separately words the
 * verdicts of finished jobs.
 */
#include "app/ops/problems.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <tuple>
#include <fmt/format.h>

#include "base/text.hpp"
#include "base/time_code.hpp"
#include "engine/ffmpeg/audio_chain.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "engine/ffmpeg/containers.hpp"
#include "platform/path.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// The error_code overload reports a failed lookup as false instead of throwing, so a folder that
// can't be read is treated like one that doesn't exist.
bool is_folder(std::string_view path) {
    std::error_code ec;
    return fs::is_directory(platform::path_from_utf8(path), ec);
}

// As with is_folder, a lookup error gives false. A folder at this path gives false as well.
bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool has_quote(std::string_view s) { return s.find('"') != std::string_view::npos; }

std::string quote_sentence(std::string_view what, std::string_view path) {
    return fmt::format("The {}'s path contains a double quote, which the command can't carry: {}", what, path);
}

// The sizes are compared first, which keeps the three-iterator std::equal from reading past the
// end of b. Only A to Z are folded: "Clip.MP4" equals "clip.mp4", while accented letters in UTF-8
// must match byte for byte.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Touches only the bytes a to z, so multi-byte UTF-8 characters pass through unchanged and the
// result doesn't depend on the locale.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// `name` turns an item into its text, which lets one function join strings, views and frame size
// pointers. An empty range gives an empty string.
template <class Items, class Name>
std::string joined(const Items& items, Name name, std::string_view separator = ", ") {
    std::string out;
    for (const auto& item : items) {
        // The separator goes in front of an item once there is text already, so none trails at the
        // end.
        if (!out.empty()) out += separator;
        out += name(item);
    }
    return out;
}

// The exported frame sizes, present entries only, in export order.
std::vector<const framing::FrameVariant*> exported_sizes(const ProblemInputs& in) {
    // The pointers refer to in.variants and hold only as long as that span does. Entries without
    // an index, which stand for the plain source size, and indices past the end are dropped, so
    // the result can be empty while a job still exists.
    std::vector<const framing::FrameVariant*> sizes;
    for (const auto& index : in.exported)
        if (index && *index < in.variants.size()) sizes.push_back(&in.variants[*index]);
    return sizes;
}

// Runs the same test for picture and sound by looping over two tuples of allowed list, kind and
// chosen codec. Both can fail, which gives two sentences. The upper-case container name is for the
// text only; the lookup uses the name as given.
void codec_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    const std::string upper = upper_ascii(in.container);
    for (auto [allowed, kind, codec] :
         {std::tuple{allowed_video_codecs(in.container), std::string_view("video"), in.video_codec},
          std::tuple{allowed_audio_codecs(in.container), std::string_view("audio"), in.audio_codec}})
        if (auto sentence = container_compatibility_errors(allowed, kind, codec, upper))
            out.emplace_back(ProblemTopic::General, std::move(*sentence));
}

void path_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    // An empty output folder is a valid choice and isn't looked up on disk.
    if (!in.output_dir.empty() && !is_folder(in.output_dir))
        out.emplace_back(ProblemTopic::OutputFolder, fmt::format("The output folder doesn't exist: {}", in.output_dir));
    if (has_quote(in.input)) out.emplace_back(ProblemTopic::General, quote_sentence("input file", in.input));
    if (has_quote(in.output_dir)) out.emplace_back(ProblemTopic::General, quote_sentence("output folder", in.output_dir));
    // Models reach the command too (a font with a double quote never loads);
    // each path is named once.
    std::vector<std::string> named;
    // True just the first time a path with a double quote is seen. Two tracks that share one such
    // model therefore give one sentence, and paths without a quote are never recorded.
    auto once = [&](const std::string& path) {
        if (!has_quote(path) || std::find(named.begin(), named.end(), path) != named.end()) return false;
        named.push_back(path);
        return true;
    };
    for (const AudioTrack& track : in.tracks) {
        // The model is an index into in.models. A missing or out-of-range index means there is no
        // path to judge, and the range test has to come before the lookup.
        const auto& model = track.settings.denoise_model;
        if (model && *model < in.models.size() && once(in.models[*model]))
            out.emplace_back(ProblemTopic::General, quote_sentence("denoise model", in.models[*model]));
    }
}

// Groups the tracks by missing model file, so a model shared by tracks 1 and 2 gives one sentence
// with "#1, #2" instead of two. Modes other than video and audio only return at once.
void model_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    if (!in.mode->is<OutputMode::Video>() && !in.mode->is<OutputMode::AudioOnly>()) return;
    // The keys are views of the strings in in.models, which outlive this local list. A vector with
    // a linear search keeps the models in the order the tracks first name them.
    std::vector<std::pair<std::string_view, std::vector<std::string>>> missing;
    for (const AudioTrack& track : in.tracks) {
        const auto& model = track.settings.denoise_model;
        if (!model || *model >= in.models.size()) continue;
        const std::string& path = in.models[*model];
        if (path.empty() || is_file(platform::path_from_utf8(path))) continue;
        auto it = std::find_if(missing.begin(), missing.end(), [&](const auto& m) { return m.first == path; });
        // insert can move the vector's storage, so `it` is taken again from its result before the
        // label is added.
        if (it == missing.end()) it = missing.insert(missing.end(), {path, {}});
        it->second.push_back(fmt::format("#{}", track.stream));
    }
    for (const auto& [path, labels] : missing)
        out.emplace_back(ProblemTopic::General,
                         fmt::format("The denoise model for track {} is missing: {} — re-add it under FFmpeg paths",
                                     joined(labels, [](const std::string& s) { return s; }), path));
}

void length_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    // Audio only is judged on having an audio stream at all. The return skips the frame length
    // test, since no picture is written.
    if (in.mode->is<OutputMode::AudioOnly>()) {
        if (in.media && in.media->audio_streams.empty())
            out.emplace_back(ProblemTopic::General, "This file has no audio, so there is nothing to write to an mp3");
        return;
    }
    // Without media the rate is 0, and the test below then stays silent rather than dividing by
    // zero.
    const double fps = in.media ? in.media->fps : 0;
    // At 25 fps a frame lasts 40 ms, so a clip from 1.00 to 1.02 s is reported as 20 ms. With OUT
    // before IN the length is negative, and the text shows 0 ms.
    const double clip = in.out_secs - in.in_secs;
    // "{:.0f}": fmt's "{:.0}" would count significant digits (20 ms as "2e+01").
    if (fps > 0 && 1 / fps > clip)
        out.emplace_back(ProblemTopic::General,
                         fmt::format("The clip is shorter than one frame ({:.0f} ms) — move OUT further from IN",
                                     std::fmax(clip, 0.0) * 1000));
}

// Looks for two faults in the names of the exported sizes: a tag that is bad in itself, and two
// jobs whose files would be the same.
void frame_size_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    // A tag that could leave the output folder, or that ffmpeg would misread.
    for (const framing::FrameVariant* size : exported_sizes(in))
        if (auto sentence = size->suffix_problem()) out.emplace_back(ProblemTopic::FrameSizes, std::move(*sentence));
    // Compares each job with the earlier ones only, so a pair is never reported twice. Case is
    // ignored because many file systems treat "A.mp4" and "a.mp4" as one file.
    for (std::size_t j = 1; j < in.jobs.size(); ++j)
        for (std::size_t k = 0; k < j; ++k)
            if (same_ignoring_ascii_case(in.jobs[k].file_name, in.jobs[j].file_name)) {
                out.emplace_back(ProblemTopic::FrameSizes,
                                 fmt::format("Frame sizes {} and {} would both write {} — give one of them a different tag",
                                             in.jobs[k].name, in.jobs[j].name, in.jobs[j].file_name));
                // One clash per job is enough: three jobs with the same name give two sentences,
                // for the second and the third, both against the first.
                break;
            }
}

// Reports on the black-bar measurement only when it matters, which is when an exported size trims
// the bars. Media less than 2 pixels wide or high is left out.
void bars_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    if (!in.media || in.media->width < 2 || in.media->height < 2) return;
    std::vector<const framing::FrameVariant*> trimming;
    for (const framing::FrameVariant* size : exported_sizes(in))
        if (size->trim_bars) trimming.push_back(size);
    if (trimming.empty()) return;
    switch (in.bars.kind) {
        case BarsStatus::Kind::Ready:
            return;
        case BarsStatus::Kind::Failed:
            // A failure is filed under the frame sizes and lists those that trim, as unticking the
            // option there clears the problem. The pending case below goes to the general topic,
            // since waiting is all it needs.
            out.emplace_back(ProblemTopic::FrameSizes,
                             fmt::format("Couldn't find the black bars: {} — untick Crop black bars on {}", in.bars.error,
                                         joined(trimming, [](const auto* s) { return s->name; })));
            return;
        case BarsStatus::Kind::Pending:
            out.emplace_back(ProblemTopic::General, "Still measuring the black bars — a moment");
            return;
    }
}

// Recognises text by the two filter names found here. If text came to be drawn with another
// filter, copy_problems would no longer give "text" as a reason.
bool uses_text_filters(const ProblemInputs& in) {
    return std::any_of(in.filters_in_use.begin(), in.filters_in_use.end(),
                       [](const std::string& f) { return f == "drawbox" || f == "drawtext"; });
}

// Covers three separate matters of stream copying: a video copy that would need filters, a video
// copy that can't begin at IN, and an audio copy that would need filters. One export can raise all
// three.
void copy_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    // some_video_filter decides whether there is a problem; the lines below only find words for
    // it. With tonemapping on and a reframing size called Tall, the reasons join to "HDR
    // tonemapping and frame size Tall".
    if (in.mode->is<OutputMode::Video>() && in.video_codec == "copy" && in.some_video_filter) {
        std::vector<std::string> reasons;
        if (in.tonemap) reasons.push_back("HDR tonemapping");
        std::vector<const framing::FrameVariant*> reframing;
        for (const framing::FrameVariant* size : exported_sizes(in))
            if (size->reframes(in.bounds)) reframing.push_back(size);
        if (!reframing.empty())
            reasons.push_back(fmt::format("frame size {}", joined(reframing, [](const auto* s) { return s->name; })));
        if (uses_text_filters(in)) reasons.push_back("text");
        // A filter can be present without matching a known cause. This general wording keeps the
        // sentence from having an empty gap.
        if (reasons.empty()) reasons.push_back("the video filter");
        // If a frame size is among the reasons the problem is shown with the sizes, even when
        // tonemapping or text is named as well.
        out.emplace_back(reframing.empty() ? ProblemTopic::General : ProblemTopic::FrameSizes,
                         fmt::format("Video codec 'copy' cannot be filtered — {} needs a real encoder",
                                     joined(reasons, [](const std::string& s) { return s; }, " and ")));
    }
    if (in.mode->is<OutputMode::Video>() && in.video_codec == "copy") {
        // While the key frames are unknown the real start can't be judged, so a waiting message
        // takes the place of the comparison. The 1e-6 s margin in that comparison ignores rounding
        // when the start and the first frame are really the same moment.
        if (in.key_frames_pending) {
            out.emplace_back(ProblemTopic::General, "Still looking up the key frames — a moment");
        } else if (in.copy && in.copy->lead_in_shown && in.copy->start &&
                   in.copy->first_frame && *in.copy->start < *in.copy->first_frame - 1e-6) {
            // MP4 and MOV hide the frames before IN. A range without a frame
            // is left to the run, which fails as an encode does.
            out.emplace_back(ProblemTopic::General,
                             fmt::format("A stream copy can only start at a key frame, so this one would start at {}, "
                                         "{:.3f} s before IN — move IN there or pick a video codec",
                                         time_code::format_duration(*in.copy->start),
                                         std::fmax(in.in_secs - *in.copy->start, 0.0)));
        }
    }
    if (in.audio_codec == "copy" && (in.mode->is<OutputMode::Video>() || in.mode->is<OutputMode::AudioOnly>())) {
        std::optional<std::string_view> reason;
        // Two or more tracks have to be mixed, which means decoding them. A single track is fine
        // unless it has filters, and with no tracks there is nothing to object to.
        if (in.tracks.size() >= 2)
            reason = "mixing two or more tracks";
        else if (in.tracks.size() == 1) {
            const std::vector<std::string> models(in.models.begin(), in.models.end());
            // Builds the real filter chain to see whether it is empty, so this test agrees with
            // the chain builder about which settings have an effect. A chain that can't be built
            // counts as filters too.
            auto chain = ffmpeg::build_audio_filter_chain(in.tracks[0].settings, models, std::nullopt);
            if (!chain || !chain.value().empty()) reason = "the track's filters";
        }
        if (reason)
            out.emplace_back(ProblemTopic::General,
                             fmt::format("Audio codec 'copy' cannot be filtered — {} needs a real encoder", *reason));
    }
}

void gpu_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    // Applies only to video with an encoder that GpuApi knows; software codecs and "copy" leave
    // here.
    if (!in.mode->is<OutputMode::Video>() || !GpuApi::of(in.video_codec)) return;
    // No tool check yet is treated as not checked, so a hardware encoder is held back until its
    // test has ended. A status that is neither unchecked nor failing adds nothing.
    const HwStatus status = in.tools ? in.tools->hardware_status(in.video_codec) : HwStatus{HwStatus::NotChecked{}};
    if (std::holds_alternative<HwStatus::NotChecked>(status.value))
        out.emplace_back(ProblemTopic::General, fmt::format("Still checking whether {} runs on this machine", in.video_codec));
    else if (const auto* fails = std::get_if<HwStatus::Fails>(&status.value))
        out.emplace_back(ProblemTopic::General, fmt::format("{} can't run on this machine: {} — pick another video codec",
                                                            in.video_codec, fails->reason));
}

void build_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    // Until the tools are known, nothing can be said to be lacking, so this checker stays silent.
    if (!in.tools) return;
    const ToolCheck& tools = *in.tools;
    // A container without a known muxer name is passed over.
    if (auto muxer = ffmpeg::muxer_for_container(in.container); muxer && tools.lacks_muxer(*muxer))
        out.emplace_back(ProblemTopic::General,
                         fmt::format("This FFmpeg build cannot write {} files (no '{}' muxer) — pick another container",
                                     in.container, *muxer));
    // The encoders this mode really uses. The chosen video codec plays no part in audio only, GIF
    // or WebP output, so a gap there must not block them.
    std::vector<std::string_view> encoders;
    if (in.mode->is<OutputMode::AudioOnly>())
        encoders = {in.audio_codec};
    else if (in.mode->is<OutputMode::Video>())
        encoders = {in.video_codec, in.audio_codec};
    else if (in.mode->is<OutputMode::Gif>())
        encoders = {"gif"};
    else
        encoders = {"libwebp"};
    // "copy" is not an encoder and no build lists it as one. Each absent encoder gets its own
    // sentence, while absent filters are gathered into a single one below.
    for (std::string_view name : encoders)
        if (name != "copy" && tools.lacks_encoder(name))
            out.emplace_back(ProblemTopic::General, fmt::format("This FFmpeg build has no '{}' encoder", name));
    std::vector<std::string_view> lacking;
    for (const std::string& name : in.filters_in_use)
        if (tools.lacks_filter(name)) lacking.push_back(name);
    if (!lacking.empty())
        out.emplace_back(ProblemTopic::General, fmt::format("This FFmpeg build lacks filters this export needs: {}",
                                                            joined(lacking, [](std::string_view s) { return std::string(s); })));
}

// Checks that the font file of each text box still exists. Audio only draws no text and is left
// out.
void font_problems(const ProblemInputs& in, std::vector<Problem>& out) {
    if (in.mode->is<OutputMode::AudioOnly>()) return;
    // Holds pointers to the paths inside in.texts but compares the paths themselves, so several
    // boxes in one font cause one disk lookup and at most one sentence.
    std::vector<const fs::path*> seen;
    for (const TextBox& box : in.texts) {
        // A blank box draws nothing, so its font doesn't matter. The typeface must be tested
        // before its path is read.
        if (!box.typeface || box.is_blank()) continue;
        const fs::path& path = box.typeface->path;
        if (std::any_of(seen.begin(), seen.end(), [&](const fs::path* p) { return *p == path; })) continue;
        seen.push_back(&path);
        if (!is_file(path))
            out.emplace_back(ProblemTopic::General,
                             fmt::format("The font {} is no longer installed ({}) — pick another in the Text window",
                                         box.typeface->name, box.typeface->key()));
    }
}

}  // namespace

// An unknown container and one with no list both give nullopt, which
// container_compatibility_errors reads as no restriction.
std::optional<std::span<const std::string_view>> allowed_video_codecs(std::string_view container) {
    const ffmpeg::Container* c = ffmpeg::container_named(container);
    return c ? c->video_encoders : std::nullopt;
}

std::optional<std::span<const std::string_view>> allowed_audio_codecs(std::string_view container) {
    const ffmpeg::Container* c = ffmpeg::container_named(container);
    return c ? c->audio_encoders : std::nullopt;
}

std::optional<std::string> container_compatibility_errors(std::optional<std::span<const std::string_view>> allowed,
                                                          std::string_view kind, std::string_view codec,
                                                          std::string_view container_upper) {
    // The missing list is tested first because the search below dereferences it. "copy" passes for
    // every container and is added to the sentence's list by hand, as the lists don't hold it.
    if (!allowed || codec == "copy" || std::find(allowed->begin(), allowed->end(), codec) != allowed->end())
        return std::nullopt;
    return fmt::format("{} does not support {} codec '{}' (allowed: {}, copy)", container_upper, kind, codec,
                       fmt::join(*allowed, ", "));
}

std::vector<Problem> export_problems(const ProblemInputs& in) {
    static const OutputMode video_mode{OutputMode::Video{}};
    // A shallow copy: the spans, views and pointers still refer to the caller's data, and only the
    // mode is replaced.
    ProblemInputs inputs = in;
    // The checkers dereference the mode without a test, so a null one must become video here. The
    // substitute is static and outlives the call.
    if (!inputs.mode) inputs.mode = &video_mode;
    std::vector<Problem> out;
    codec_problems(inputs, out);
    path_problems(inputs, out);
    model_problems(inputs, out);
    length_problems(inputs, out);
    frame_size_problems(inputs, out);
    bars_problems(inputs, out);
    copy_problems(inputs, out);
    gpu_problems(inputs, out);
    build_problems(inputs, out);
    font_problems(inputs, out);
    return out;
}

std::vector<std::string> check_failures(std::span<const OutputJob> jobs, bool problems_stand, bool name_outputs) {
    std::vector<std::string> out;
    // An export with problems is blocked anyway, and its commands would often fail for the same
    // reasons, so only the problems are shown.
    if (problems_stand) return out;
    for (const OutputJob& job : jobs) {
        std::optional<std::string> text;
        // A lone command needs no pass number. With several, the loop stops at the first failing
        // pass and counts from 1: if only the second fails, the text starts with "pass 2: ". A job
        // without verdicts adds nothing.
        if (job.verdicts.size() == 1)
            text = job.verdicts[0].problem;
        else
            for (std::size_t pass = 0; pass < job.verdicts.size() && !text; ++pass)
                if (job.verdicts[pass].problem) text = fmt::format("pass {}: {}", pass + 1, *job.verdicts[pass].problem);
        if (!text) continue;
        out.push_back(name_outputs ? fmt::format("{} output: {}", job.name, *text) : std::move(*text));
    }
    return out;
}

}  // namespace app
