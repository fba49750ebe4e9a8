// A rebuild reuses what the one before it made (the text filters of every
// frame, the parsed graphs and filter options of the checks): after each
// edit of a table, made through the applies the program uses, the jobs must
// equal byte for byte those a rebuild made from nothing. An edit changes
// the commands of the outputs it touches and, through the settings hash,
// only the file names of the rest.
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ops/adopt_media.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/texts.hpp"
#include "app/panels/frame_overlays.hpp"
#include "app/state/choices.hpp"
#include "app/windows/frame_sizes.hpp"
#include "app/windows/text_window.hpp"
#include "editor.hpp"

namespace {

namespace sizes = app::windows::frame_sizes;
namespace text = app::windows::text_window;

// Needs DejaVu Sans installed at this path: without it there is no font to hand back, and the
// fixture cannot build its text boxes.
const Typeface& face() { return *fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value(); }

// An editor with every frame size ticked, two-pass encoding and four texts, so that a rebuild has
// several jobs and text filters it could reuse. A test keeps one of these through all its cases,
// so every edit works on the state the edits before it left.
struct Busy : app_testing::Editor {
    testing_support::TempDir dir;

    Busy() {
        // The clip is a one-byte file, so its path exists but there is nothing in it to probe. The
        // facts below are filled in by hand instead.
        const auto source = dir / "clip.mp4";
        std::ofstream(source) << "x";
        MediaInfo m;
        m.path = source;
        m.file_name = "clip.mp4";
        m.video_codec = "h264";
        m.width = 1920;
        m.height = 1080;
        m.fps = 30;
        m.duration = 120;
        m.pix_fmt = "yuv420p";
        m.audio_streams.push_back(AudioStreamInfo{"aac", {}, {}, "stereo", 48000, 0});
        app.encode.output_dir = dir.path().string();
        app.encode.audio_codec = app::AUDIO_CODECS.index_of("aac");
        app.encode.two_pass_enabled = true;
        app::ops::adopt_media(app, m.path, std::move(m));
        // Starts at 1 because the first size is on already: the tests count five jobs from the
        // five sizes. A size added later therefore gets index 5.
        for (std::size_t i = 1; i < app.prefs.frame_variants.size(); ++i) app.prefs.frame_variants[i].enabled = true;
        // The second line is long so that cutting it to "Day two" changes how many lines it wraps
        // to, and the third is blank so that a later case can fill it in.
        const char* lines[] = {"Holiday", "Day two, at the lake with everyone who came along", "", "Bye"};
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            // The second argument runs 0.15, 0.35, 0.55, 0.75, which spreads the boxes over the
            // frame. 16/9 is the shape of the 1920x1080 clip.
            TextBox box = TextBox::new_at(0.5f, 0.15f + 0.2f * static_cast<float>(i), 16.0f / 9, face());
            box.text = lines[i];
            app.text.texts.push_back(box);
        }
        // The texts and sizes above were written straight into the state, so the rebuild has to be
        // asked for here. It makes the first jobs, which the first edit may then reuse.
        app::ops::settle(app, app::changed::outputs);
    }

    // Wraps one intent in a list and hands it to the program's own apply step. Intent is deduced
    // from the argument, so callers must pass the whole sizes::Intent or text::Intent: a bare
    // SetZoom would make a list of the wrong type.
    template <class Intent, class Apply>
    void edit(Intent intent, Apply apply) {
        app::ops::apply_intents(app, std::vector<Intent>{std::move(intent)}, apply);
    }
    // The text apply also wants the index of its box, so the lambda holds that index and offers
    // the same two-argument form as the other applies.
    void edit_text(std::size_t box, text::Intent intent) {
        edit(std::move(intent), [box](app::VideoEditorApp& a, const text::Intent& i) { return text::apply(a, box, i); });
    }
};

// Holds the results of a rebuild by value, because the next rebuild writes into the same app and
// would otherwise overwrite what it is compared with.
struct Built {
    std::vector<app::OutputJob> jobs;
    std::vector<std::pair<app::ProblemTopic, std::string>> problems;
    std::string output_name;
};

Built built(const app::VideoEditorApp& app) { return {app.outputs.jobs, app.outputs.problems, app.encode.output_name}; }

// The size checks are ASSERTs because the loops index both lists. A failed ASSERT leaves only this
// function, so the caller still goes on to its next case.
void expect_same(const Built& reused, const Built& fresh, const std::string& what) {
    EXPECT_EQ(reused.output_name, fresh.output_name) << what;
    EXPECT_EQ(reused.problems, fresh.problems) << what;
    ASSERT_EQ(reused.jobs.size(), fresh.jobs.size()) << what;
    for (std::size_t j = 0; j < fresh.jobs.size(); ++j) {
        const app::OutputJob &a = reused.jobs[j], &b = fresh.jobs[j];
        EXPECT_EQ(a.variant, b.variant) << what << ", job " << j;
        EXPECT_EQ(a.name, b.name) << what << ", job " << j;
        EXPECT_EQ(a.file_name, b.file_name) << what << ", job " << j;
        EXPECT_EQ(a.commands, b.commands) << what << ", job " << j;
        EXPECT_EQ(a.passlog, b.passlog) << what << ", job " << j;
        ASSERT_EQ(a.verdicts.size(), b.verdicts.size()) << what << ", job " << j;
        // Of each verdict only the problem is compared.
        for (std::size_t v = 0; v < a.verdicts.size(); ++v)
            EXPECT_EQ(a.verdicts[v].problem, b.verdicts[v].problem) << what << ", job " << j;
    }
}

// Each case runs its edit with whatever earlier rebuilds left behind, keeps the result, then
// empties the stores and rebuilds the same state. A part that was wrongly reused shows up as a
// difference between the two.
TEST(RebuildReuse, EveryEditGivesWhatARebuildFromNothingGives) {
    Busy e;
    ASSERT_EQ(e.app.outputs.jobs.size(), 5u);
    // Two commands, one for each pass. Later cases read verdicts[1], which a single-pass job would
    // not have.
    ASSERT_EQ(e.app.outputs.jobs[0].commands.size(), 2u);
    // The order matters, as the cases share one editor: size 5 can be ticked only after the case
    // that adds it, and the missing folder is made only after the case that points at it.
    const struct {
        std::string what;
        std::function<void(Busy&)> edit;
    } cases[] = {
        {"one size's crop zoomed", [](Busy& b) { b.edit(sizes::Intent{sizes::SetZoom{2, 0.7f}}, sizes::apply); }},
        {"the same size's crop centred", [](Busy& b) { b.edit(sizes::Intent{sizes::Centre{2}}, sizes::apply); }},
        {"a size's exact output size", [](Busy& b) { b.edit(sizes::Intent{sizes::SetSize{3, 720, 720}}, sizes::apply); }},
        {"a size's tag", [](Busy& b) { b.edit(sizes::Intent{sizes::SetTag{1, "yt"}}, sizes::apply); }},
        {"a tag another size has", [](Busy& b) { b.edit(sizes::Intent{sizes::SetTag{4, "YT"}}, sizes::apply); }},
        {"a size unticked", [](Busy& b) { b.edit(sizes::Intent{sizes::SetEnabled{3, false}}, sizes::apply); }},
        {"the size ticked again", [](Busy& b) { b.edit(sizes::Intent{sizes::SetEnabled{3, true}}, sizes::apply); }},
        {"a size added", [](Busy& b) { b.edit(sizes::Intent{sizes::Add{}}, sizes::apply); }},
        {"the new size ticked, framed as another one is",
         [](Busy& b) { b.edit(sizes::Intent{sizes::SetEnabled{5, true}}, sizes::apply); }},
        {"a text's words, wrapping to another line count",
         [](Busy& b) { b.edit_text(1, text::SetText{"Day two"}); }},
        {"a text given a background", [](Busy& b) { b.edit_text(0, text::SetBackground{true}); }},
        {"a text's size", [](Busy& b) { b.edit_text(3, text::SetSize{90}); }},
        {"a text's colour and alignment",
         [](Busy& b) {
             // Two separate edits, but one comparison after both.
             b.edit_text(3, text::SetColour{{250, 200, 0}});
             b.edit_text(3, text::SetAlign{ffmpeg::TextAlign::Right});
         }},
        {"a blank text filled in", [](Busy& b) { b.edit_text(2, text::SetText{"Evening"}); }},
        {"a text dragged and let go",
         [](Busy& b) {
             namespace fo = app::panels::frame_overlays;
             // The drag must take box 1 as it stood before the move, so it is set up before x
             // changes. The move itself goes straight into the state; only the end of the drag
             // goes through an apply.
             b.app.text.text_drag = app::TextDrag{b.app.text.texts[1], 1, {0.5, 0.5}, Grip::body(), false};
             b.app.text.texts[1].x = 0.05f;
             b.edit(fo::Intent{fo::TextDragEnd{}}, fo::apply);
         }},
        {"a text left blank and dropped, then another edited",
         [](Busy& b) {
             // Box 0 is the only blank one by now, since box 2 was filled in earlier. Dropping it
             // moves the others down, so index 0 in the last step is the former box 1, "Day two".
             // A filter kept by index alone would then belong to the wrong text.
             b.edit_text(0, text::SetText{""});
             b.app.text.selected_text.reset();
             app::ops::drop_blank_text(b.app);
             b.edit_text(0, text::SetText{"Day two!"});
         }},
        {"a text deleted", [](Busy& b) { app::ops::delete_text(b.app, 0); }},
        {"IN moved", [](Busy& b) {
             // IN is set directly, without an intent, so settle has to be called by hand for the
             // jobs to follow.
             b.app.session.in_secs = 2.5;
             app::ops::settle(b.app, app::changed::outputs);
         }},
        {"OUT moved", [](Busy& b) {
             b.app.session.out_secs = 60;
             app::ops::settle(b.app, app::changed::outputs);
         }},
        {"the output folder", [](Busy& b) {
             // This folder is deliberately not created: the next case needs the check to fail
             // first.
             b.app.encode.output_dir = (b.dir / "missing").string();
             app::ops::settle(b.app, app::changed::saved_outputs);
         }},
        {"the missing output folder made, then a crop", [](Busy& b) {
             ASSERT_FALSE(b.app.outputs.jobs[0].verdicts[1].passed());
             // The folder appears on disk without any change in the state, and the crop that
             // follows belongs to another size than job 0. Job 0 must still pass afterwards, so a
             // verdict on the folder may not be carried over from the rebuild before.
             std::filesystem::create_directories(b.dir / "missing");
             b.edit(sizes::Intent{sizes::SetZoom{4, 0.75f}}, sizes::apply);
             ASSERT_TRUE(b.app.outputs.jobs[0].verdicts[1].passed());
         }},
        {"the output folder back, then a crop", [](Busy& b) {
             b.app.encode.output_dir = b.dir.path().string();
             app::ops::settle(b.app, app::changed::saved_outputs);
             b.edit(sizes::Intent{sizes::SetZoom{4, 0.8f}}, sizes::apply);
         }},
        {"a hand-edited command kept through a crop",
         [](Busy& b) {
             // Stands in for a user's edit: the text and the flag are set together. The crop is
             // then made on this same job's size. The test empties the stores but not the jobs, so
             // both rebuilds find the edited one.
             b.app.outputs.jobs[1].commands[0] += " -an";
             b.app.outputs.jobs[1].edited = true;
             b.edit(sizes::Intent{sizes::SetZoom{1, 0.6f}}, sizes::apply);
         }},
        {"x265, whose options hold the pass log",
         [](Busy& b) {
             // libx265 takes its pass number and log file through -x265-params, so the log's path
             // is part of the encoder options here.
             b.app.encode.video_codec = app::VIDEO_CODECS.index_of("libx265");
             app::ops::settle(b.app, app::changed::saved_outputs);
         }},
        {"an animation", [](Busy& b) {
             // Two-pass stays switched on in the state, though an animation is made with one
             // command.
             b.app.encode.container = app::CONTAINERS.index_of("gif");
             app::ops::settle(b.app, app::changed::saved_outputs);
         }},
        {"a crop of the animation", [](Busy& b) { b.edit(sizes::Intent{sizes::SetZoom{2, 0.9f}}, sizes::apply); }},
        {"audio only", [](Busy& b) {
             // Audio has a single job without frame sizes, so this rebuild has no use for the text
             // filters. The next case brings the sizes back and needs them again.
             b.app.encode.container = app::CONTAINERS.index_of("mp3");
             app::ops::settle(b.app, app::changed::saved_outputs);
         }},
        {"video again", [](Busy& b) {
             b.app.encode.container = app::CONTAINERS.index_of("mkv");
             app::ops::settle(b.app, app::changed::saved_outputs);
         }},
    };
    for (const auto& c : cases) {
        c.edit(e);
        const Built reused = built(e.app);
        // With both stores empty the next rebuild has nothing to reuse. It also fills them again,
        // so the following case tests reuse over exactly one case's edits.
        e.app.outputs.text_filters.clear();
        e.app.outputs.graphs = {};
        app::ops::regenerate_command(e.app);
        expect_same(reused, built(e.app), c.what);
    }
}

// Each job's commands by frame size, with the settings hash (which every
// file name carries) written as "#".
std::map<std::optional<std::size_t>, std::vector<std::string>> commands_but_hash(const app::VideoEditorApp& app) {
    const std::string& name = app.encode.output_name;
    // The hash is what stands between the last underscore and the last dot. In a name shaped like
    // "clip_ab12.mp4", cut is 4 and dot is 9, so four characters from index 5 are taken: "ab12".
    const std::size_t cut = name.rfind('_'), dot = name.rfind('.');
    const std::string hash = name.substr(cut + 1, dot - cut - 1);
    std::map<std::optional<std::size_t>, std::vector<std::string>> commands;
    for (const app::OutputJob& job : app.outputs.jobs) {
        auto& texts = commands[job.variant];
        for (std::string command : job.commands) {
            // The search goes on from the place just replaced, which now holds "#". It moves
            // forward as long as the hash is not empty and does not itself begin with "#".
            for (std::size_t at = command.find(hash); at != std::string::npos; at = command.find(hash, at))
                command.replace(at, hash.size(), "#");
            texts.push_back(std::move(command));
        }
    }
    return commands;
}

// Equality with a fresh rebuild does not show that an edit had any effect, or that it left the
// other sizes alone. This test checks both, with the hash masked because it changes in every file
// name.
TEST(RebuildReuse, AnEditChangesTheCommandsOfWhatItTouches) {
    Busy e;
    const auto all = commands_but_hash(e.app);
    ASSERT_EQ(all.size(), 5u);
    const struct {
        std::string what;
        std::function<void(Busy&)> edit;
        // The numbers are indices into the table of sizes, the same ones the intents use.
        std::vector<std::optional<std::size_t>> changed;  // empty: every size
    } cases[] = {
        {"one size's crop zoomed", [](Busy& b) { b.edit(sizes::Intent{sizes::SetZoom{2, 0.7f}}, sizes::apply); }, {2}},
        {"another size's exact output size",
         [](Busy& b) { b.edit(sizes::Intent{sizes::SetSize{3, 720, 720}}, sizes::apply); }, {3}},
        {"a text's words", [](Busy& b) { b.edit_text(0, text::SetText{"Holidays"}); }, {}},
        {"IN", [](Busy& b) {
             b.app.session.in_secs = 1.5;
             app::ops::settle(b.app, app::changed::outputs);
         }, {}},
        {"OUT", [](Busy& b) {
             b.app.session.out_secs = 50;
             app::ops::settle(b.app, app::changed::outputs);
         }, {}},
        {"the container", [](Busy& b) {
             // The container stays mkv for the cases after this one, so they compare mkv commands
             // with mkv commands.
             b.app.encode.container = app::CONTAINERS.index_of("mkv");
             app::ops::settle(b.app, app::changed::saved_outputs);
         }, {}},
        {"the audio codec", [](Busy& b) {
             b.app.encode.audio_codec = app::AUDIO_CODECS.index_of("libopus");
             app::ops::settle(b.app, app::changed::saved_outputs);
         }, {}},
        {"the first size's crop in mkv", [](Busy& b) { b.edit(sizes::Intent{sizes::SetZoom{1, 0.9f}}, sizes::apply); },
         {1}},
    };
    // Moves on after each case, so a case is compared with the state just before it and not with
    // the start.
    auto before = all;
    for (const auto& c : cases) {
        c.edit(e);
        const auto after = commands_but_hash(e.app);
        // The lookups below use before[variant], which would quietly add an empty entry for a size
        // it does not have.
        ASSERT_EQ(after.size(), before.size()) << c.what;
        for (const auto& [variant, commands] : after) {
            const bool touched =
                c.changed.empty() || std::find(c.changed.begin(), c.changed.end(), variant) != c.changed.end();
            if (touched)
                EXPECT_NE(commands, before[variant]) << c.what << ", size " << variant.value_or(99);
            else
                EXPECT_EQ(commands, before[variant]) << c.what << ", size " << variant.value_or(99);
        }
        before = after;
    }
}

}  // namespace
