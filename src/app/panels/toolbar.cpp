/*
 * Builds the toolbar's plain view from the app and carries out the intents that come back from
 * drawing. view() copies the texts and the tool problem out, answer() turns a finished dialog into
 * a follow-up intent, and apply() handles one intent and reports the kind of change it made.
 * Opening a file, setting the folder and a failed dialog all write the same dialog status, which
 * the next view shows.
 */
#include "app/panels/toolbar.hpp"

#include <algorithm>
#include <cmath>

#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ui/text.hpp"
#include "platform/path.hpp"

namespace app::panels::toolbar {

namespace {

bool audio_only(const VideoEditorApp& app) { return ops::output_mode(app).is<OutputMode::AudioOnly>(); }

// Holds one overload for each intent alternative; std::visit does not compile when a new
// alternative has none.
struct Apply {
    VideoEditorApp& app;

    // A click that is still in this form after show() had its dialog cancelled, so there is
    // nothing to do.
    Change operator()(const intent::ChooseFile&) const { return changed::nothing; }
    Change operator()(const intent::ChooseFolder&) const { return changed::nothing; }
    Change operator()(const intent::OpenFile& open) const {
        app.windows.dialog_status.reset();
        ops::load_media(app, open.path);
        return changed::nothing;
    }
    Change operator()(const intent::SetOutputDir& set) const {
        // Cleared before the comparison, so an old failure goes away even when the folder stays
        // the same.
        app.windows.dialog_status.reset();
        if (set.text == app.encode.output_dir) return changed::nothing;
        app.encode.output_dir = set.text;
        return changed::saved_outputs;
    }
    Change operator()(const intent::SetOutputName& set) const {
        if (set.text == app.encode.output_name) return changed::nothing;
        app.encode.output_name = set.text;
        // A command edited by hand keeps its name: a rebuild now would not.
        const bool edited = std::any_of(app.outputs.jobs.begin(), app.outputs.jobs.end(),
                                        [](const OutputJob& job) { return job.edited; });
        return edited ? changed::nothing : changed::outputs;
    }
    Change operator()(const intent::ShowFrameSizes&) const {
        app.windows.show_frame_sizes = true;
        return changed::nothing;
    }
    Change operator()(const intent::DialogFailed& failed) const {
        app.windows.dialog_status = failed.sentence;
        return changed::nothing;
    }
};

}  // namespace

std::string frame_sizes_label(const VideoEditorApp& app) {
    const auto& sizes = app.prefs.frame_variants;
    const auto ticked = std::count_if(sizes.begin(), sizes.end(), [](const auto& v) { return v.enabled; });
    // Three ticked sizes give "Frame sizes (3)…"; a single one, or an audio-only output, leaves
    // the plain label.
    if (ticked > 1 && !audio_only(app)) return "Frame sizes (" + std::to_string(ticked) + ")…";
    return "Frame sizes…";
}

std::string frame_sizes_tip(const VideoEditorApp& app) {
    if (audio_only(app))
        return "Container is mp3 — audio only, so frame sizes don't apply.\nOpen to switch back to a video container.";
    std::string names;
    for (const auto& size : app.prefs.frame_variants) {
        if (!size.enabled) continue;
        if (!names.empty()) names += ", ";
        names += ui::one_line(size.name);
    }
    if (names.empty()) return "Nothing ticked — the clip is exported at its source frame size";
    return "One output per size: " + names + "\nDrag the wireframes on the preview to choose what each one keeps.";
}

std::optional<ToolProblem> tool_problem(const VideoEditorApp& app) {
    const auto& check = app.tools.tool_check;
    if (!check || check->level() == media::CheckLevel::Usable) return std::nullopt;
    return ToolProblem{check->level(), check->headline(), check->details()};
}

View view(const VideoEditorApp& app) {
    View v;
    v.output_dir = app.encode.output_dir;
    v.output_name = app.encode.output_name;
    v.frame_sizes_label = frame_sizes_label(app);
    v.frame_sizes_tip = frame_sizes_tip(app);
    v.problem = tool_problem(app);
    v.dialog_failure = app.windows.dialog_status;
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent) { return std::visit(Apply{app}, intent); }

std::optional<Intent> answer(const platform::DialogAnswer& a, bool folder) {
    // Failure is tested first, so an answer that carried both a failure and a path would open
    // nothing.
    if (a.failure) return intent::DialogFailed{*a.failure};
    if (!a.chosen) return std::nullopt;
    if (folder) return intent::SetOutputDir{platform::path_text(*a.chosen)};
    return intent::OpenFile{*a.chosen};
}

float name_field_width(float available, float item_spacing, float button_padding, float caption_w,
                       std::optional<float> badge_w) {
    // The button takes its caption and a padding on either side, plus one spacing before it; a
    // badge adds its width and another spacing. With 600 available, spacing 8, padding 4 and a
    // caption of 100, the reserve is 116 and the field 484; a badge of 150 brings it down to 326.
    float reserve = item_spacing + caption_w + 2 * button_padding;
    if (badge_w) reserve += *badge_w + item_spacing;
    const float w = available - reserve;
    // fmin/fmax: a NaN width becomes the floor.
    return std::fmax(std::fmin(std::isnan(w) ? 0.0f : w, 500.0f), 200.0f);
}

ui::Rgba badge_colour(media::CheckLevel level) {
    switch (level) {
        case media::CheckLevel::Usable: return ui::green;
        case media::CheckLevel::UsableWithLimits: return ui::amber;
        case media::CheckLevel::CannotRun: return ui::red;
    }
    // A value outside the cases above is coloured like the worst level.
    return ui::red;
}

}  // namespace app::panels::toolbar
