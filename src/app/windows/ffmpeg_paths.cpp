/*
 * Holds the logic behind the FFmpeg paths window: it words the outcome of the tool check and
 * carries out changes to tool paths and denoise models. view gathers everything to be shown from
 * the app state, using path_button and status_row for the two programs. apply handles one intent
 * at a time and goes through Services for dialogs, folder opening and checks. Until a check result
 * exists, the buttons show that a search is running and the status rows stay empty. Failures of
 * dialogs and of opening the folder are left in app.windows.paths_status, which view copies out.
 */
#include "app/windows/ffmpeg_paths.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ops/playback.hpp"
#include "app/ops/tool_check.hpp"
#include "app/ui/text.hpp"
#include "base/text.hpp"
#include "platform/dialog.hpp"
#include "engine/media/media.hpp"
#include "platform/path.hpp"

namespace app::windows::ffmpeg_paths {

// Counts code points, not bytes, so a multi-byte character is never cut in half. With n = 5,
// "/usr/bin" becomes "…/bin": the ellipsis plus the last four characters. The end is kept because
// it holds the file name.
std::string truncate_path(std::string_view text, std::size_t n) {
    const std::u32string chars = text::to_utf32(text);
    if (chars.size() <= n) return std::string(text);
    // Without this check, n - 1 below would wrap around.
    if (n == 0) return {};
    return "\u2026" + text::to_utf8(std::u32string_view(chars).substr(chars.size() - (n - 1)));
}

std::string tool_label(std::string_view name) {
#ifdef _WIN32
    return fmt::format("{}.exe", name);
#else
    return std::string(name);
#endif
}

// Chooses the wording from two facts: whether a path is set, and whether the check is pending,
// failed or succeeded. An empty path means automatic search, so the text then describes that
// search instead of a path. An empty colour leaves the default in place.
PathButton path_button(std::string_view name, std::string_view path, const ToolVersion* version) {
    const std::string label = tool_label(name);
    const bool set = !path.empty();
    // Line breaks are dealt with before truncation, so the 45 characters are counted on the text
    // actually shown.
    const std::string shown = truncate_path(ui::one_line(path), 45);
    if (version == nullptr) {
        if (!set) return {"Searching next to this program and on PATH\u2026", fmt::format("Click to choose {} yourself", label), {}};
        return {shown, fmt::format("Click to choose a different {}", label), {}};
    }
    if (version->is_missing()) {
        if (!set)
            return {fmt::format("Not found \u2014 click to choose {}\u2026", label),
                    fmt::format("{} isn't next to this program or on PATH. Choose the file, or put it beside this "
                                "program and press Re-check.",
                                label),
                    panels::red};
        return {shown, fmt::format("This file couldn't be run as {}. Click to choose another.", name), panels::red};
    }
    if (!set)
        return {fmt::format("Found automatically ({}) \u2014 click to choose another\u2026", version->short_text()),
                "Found next to this program or on PATH. Click to use a different file.",
                {}};
    return {shown, fmt::format("Click to choose a different {}", label), {}};
}

// A missing program gets a red row with the run error as its hover text. Otherwise the version is
// shown in monospace, with the colour telling whether it is old.
StatusRow status_row(std::string_view name, std::string_view path, const ToolVersion& version) {
    StatusRow row;
    row.name = std::string(name);
    if (const auto* missing = version.missing()) {
        row.text = path.empty() ? "not found next to this program or on PATH" : "the chosen file couldn't be run";
        row.colour = panels::red;
        row.hover = missing->error;
        return row;
    }
    row.monospace = true;
    row.text = version.version_text();
    const auto* known = version.known();
    // Anything below 4.3 counts as old: 4.2 and 3.9 do, 4.3 and 5.0 don't. A version whose numbers
    // aren't known is not marked as old.
    const bool old = known != nullptr && (known->major < 4 || (known->major == 4 && known->minor < 3));
    row.colour = old ? panels::amber : panels::grey(210);
    return row;
}

const std::string_view paths_button_hover =
    "Where ffmpeg and ffprobe are found, what this build and this machine can do, and the denoise models";

ButtonStatus button_status(const std::optional<ToolCheck>& check) {
    if (!check) return {"checking\u2026", panels::grey(150)};
    switch (check->level()) {
        case media::CheckLevel::Usable: return {check->short_status(), panels::grey(160)};
        case media::CheckLevel::UsableWithLimits: return {check->short_status(), panels::amber};
        case media::CheckLevel::CannotRun: return {check->short_status(), panels::red};
    }
    // Reached only by a level outside the three cases above; it gets the neutral colour.
    return {check->short_status(), panels::grey(160)};
}

namespace {

std::string_view tool_name(Tool tool) { return tool == Tool::Ffmpeg ? "ffmpeg" : "ffprobe"; }

// Returns a reference into the preferences, so assigning to the result changes the stored setting.
std::string& tool_path(VideoEditorApp& app, Tool tool) {
    return tool == Tool::Ffmpeg ? app.prefs.ffmpeg_path : app.prefs.ffprobe_path;
}

// The dialog's answer as a path to store; none when cancelled or not shown,
// the sentence of the latter in the status line.
std::optional<std::string> ask(VideoEditorApp& app, const FileRequest& request, const Services& services) {
    // Without a dialog service the request counts as cancelled, and no message is left.
    if (!services.choose_file) return std::nullopt;
    const platform::DialogAnswer answer = services.choose_file(request);
    if (answer.failure) {
        app.windows.paths_status = *answer.failure;
        return std::nullopt;
    }
    if (!answer.chosen) return std::nullopt;
    return platform::path_text(*answer.chosen);
}

}  // namespace

// The lambdas capture nothing, so the returned Services can be copied and kept without depending
// on anything's lifetime.
Services real_services() {
    Services s;
    s.choose_file = [](const FileRequest& r) { return platform::choose_file(r.filters, r.title); };
    s.open_folder = [](const std::filesystem::path& p) { return media::open_folder(p); };
    s.start_tool_check = [](VideoEditorApp& app) { ops::start_tool_check(app); };
    s.data_dir = [] { return media::data_dir(); };
    return s;
}

FileRequest tool_request(Tool tool) {
    const std::string label = tool_label(tool_name(tool));
    return {fmt::format("Choose {}", label), {{"Executable", {"*.exe", "*"}}, {"All files", {"*"}}}};
}

FileRequest model_request() { return {"", {{"Arnndn model", {"*.rnnn"}}, {"All files", {"*"}}}}; }

View view(const VideoEditorApp& app) {
    View v;
    const auto& check = app.tools.tool_check;
    // No check result means one is still expected; the status rows, headline and GPU cells then
    // stay empty.
    v.checking = !check.has_value();
    v.ffmpeg_label = tool_label("ffmpeg");
    v.ffprobe_label = tool_label("ffprobe");
    v.ffmpeg_set = !app.prefs.ffmpeg_path.empty();
    v.ffprobe_set = !app.prefs.ffprobe_path.empty();
    if (check) {
        v.status.push_back(status_row("ffmpeg", app.prefs.ffmpeg_path, check->ffmpeg));
        v.status.push_back(status_row("ffprobe", app.prefs.ffprobe_path, check->ffprobe));
        const auto level = check->level();
        // The headline and missing lines appear only when something is limited or broken, red if
        // the tools can't run and amber otherwise.
        if (level != media::CheckLevel::Usable) {
            v.headline = check->headline();
            v.headline_colour = level == media::CheckLevel::CannotRun ? panels::red : panels::amber;
            v.missing_lines = check->missing_lines();
        }
        v.gpu = gpu_grid::cells(*check);
    }
    // A null version is how path_button learns that the check hasn't finished.
    v.ffmpeg_button = path_button("ffmpeg", app.prefs.ffmpeg_path, check ? &check->ffmpeg : nullptr);
    v.ffprobe_button = path_button("ffprobe", app.prefs.ffprobe_path, check ? &check->ffprobe : nullptr);
    // Each row keeps the full path beside the shortened one, since two long paths can look alike
    // once truncated.
    for (const std::string& m : app.prefs.arnndn_model_paths) v.models.push_back({truncate_path(ui::one_line(m), 38), m});
    v.data_folder = platform::path_text(media::data_dir());
    v.status_line = app.windows.paths_status;
    return v;
}

// The path is stored before the two calls below because they receive only the app and have no
// other way to learn it. The preview is synced for ffmpeg alone; a new check starts for either
// tool.
Change set_tool_path(VideoEditorApp& app, Tool tool, std::string path, const Services& services) {
    tool_path(app, tool) = std::move(path);
    if (tool == Tool::Ffmpeg) ops::sync_player_ffmpeg_path(app);
    if (services.start_tool_check) services.start_tool_check(app);
    return changed::settings;
}

// Settings refer to models by position, so erasing one means correcting each reference in the
// tracks and the presets. After removing index 1, a reference to 0 stays, one to 1 is cleared and
// one to 2 becomes 1. Leaving out either loop would make settings point to the wrong model or past
// the end.
Change remove_model(VideoEditorApp& app, std::size_t index) {
    auto& models = app.prefs.arnndn_model_paths;
    if (index >= models.size()) return changed::nothing;
    models.erase(models.begin() + static_cast<std::ptrdiff_t>(index));
    auto renumber = [index](TrackSettings& s) {
        if (!s.denoise_model) return;
        if (*s.denoise_model == index)
            s.denoise_model.reset();
        else if (*s.denoise_model > index)
            --*s.denoise_model;
    };
    for (AudioTrack& t : app.audio.tracks) renumber(t.settings);
    for (AudioPreset& p : app.prefs.audio_presets) renumber(p.settings);
    // Reports more than a settings change, since track settings may have been altered along with
    // the saved lists.
    return changed::saved_outputs;
}

Change add_model(VideoEditorApp& app, std::string path) {
    auto& models = app.prefs.arnndn_model_paths;
    // Paths are compared as exact text, so two spellings of the same file count as different
    // models.
    if (std::find(models.begin(), models.end(), path) != models.end()) return changed::nothing;
    models.push_back(std::move(path));
    return changed::settings;
}

// Removal indexes refer to the list as drawn. With models A, B, C, removing 0 and then 1 would
// delete A and C instead of A and B, so later removals are dropped. Other intents keep their
// places.
std::vector<Intent> one_removal(std::vector<Intent> intents) {
    bool seen = false;
    std::erase_if(intents, [&](const Intent& intent) {
        if (!std::holds_alternative<RemoveModel>(intent)) return false;
        const bool later = seen;
        seen = true;
        return later;
    });
    return intents;
}

// Handles one intent and returns what needs saving or refreshing. Results that live only in the
// window, such as a status sentence or a started check, report nothing.
Change apply(VideoEditorApp& app, const Intent& intent, const Services& services) {
    if (const auto* s = std::get_if<SearchAutomatically>(&intent)) {
        // With no path set the search is already automatic, so no new check is started.
        if (tool_path(app, s->tool).empty()) return changed::nothing;
        return set_tool_path(app, s->tool, "", services);
    }
    if (const auto* c = std::get_if<ChooseTool>(&intent)) {
        // A cancelled dialog leaves the stored path alone and starts no check.
        if (auto chosen = ask(app, tool_request(c->tool), services)) return set_tool_path(app, c->tool, *chosen, services);
        return changed::nothing;
    }
    if (std::holds_alternative<Recheck>(intent)) {
        if (services.start_tool_check) services.start_tool_check(app);
        return changed::nothing;
    }
    if (const auto* r = std::get_if<RemoveModel>(&intent)) return remove_model(app, r->index);
    if (std::holds_alternative<AddModel>(intent)) {
        if (auto chosen = ask(app, model_request(), services)) return add_model(app, *chosen);
        return changed::nothing;
    }
    if (std::holds_alternative<OpenFolder>(intent)) {
        const std::filesystem::path folder = services.data_dir ? services.data_dir() : media::data_dir();
        std::error_code ignored;
        // Creates the folder so that there is something to open on first use. The error_code
        // overload reports through its argument instead of throwing; that error is dropped, and
        // the opener's result below decides what the user sees.
        std::filesystem::create_directories(folder, ignored);
        auto opened = services.open_folder ? services.open_folder(folder)
                                           : Status<platform::OsError>(Err(platform::OsError::layer("no opener")));
        if (!opened)
            app.windows.paths_status =
                fmt::format("{} couldn't be opened: {}", platform::path_text(folder), opened.error().text());
        return changed::nothing;
    }
    if (std::holds_alternative<Close>(intent)) {
        app.windows.show_paths = false;
        // Clears the message so that it doesn't reappear when the window is opened again.
        app.windows.paths_status.reset();
    }
    return changed::nothing;
}

}  // namespace app::windows::ffmpeg_paths
