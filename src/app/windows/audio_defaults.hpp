// The audio track defaults window: the ordered rules that give each source
// audio stream its starting settings, which streams of the open file each
// rule wins, and applying them again to the open file's tracks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/panels/track_controls.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::windows::audio_defaults {

struct StreamMatch {
    std::optional<std::size_t> rule;
    std::string title;
    std::string label;
    std::uint64_t stream = 0;
};

struct StatusLine {
    std::string text;
    ui::Rgba colour;
};

struct GridRow {
    std::string label;
    std::string rule_text;
};

struct View {
    std::vector<StreamMatch> matches;
    std::vector<AudioPreset> rules;
    std::vector<StatusLine> status;  // one per rule
    std::vector<GridRow> grid;
    std::vector<std::string> models;
    bool file_open = false;
    std::optional<std::string> presets_status;
};

// Every intent carries indexes of the start of the frame.
struct Add {};
struct Remove {
    std::size_t index;
};
struct Swap {
    std::size_t a, b;
};
struct Restore {};
struct ApplyToFile {};
struct EditRule {
    std::size_t index;
    AudioPreset rule;
};
struct Close {};
using Intent = std::variant<Add, Remove, Swap, Restore, ApplyToFile, EditRule, Close>;

std::vector<StreamMatch> stream_matches(const std::vector<AudioStreamInfo>& streams,
                                        const std::vector<AudioPreset>& rules);
std::string rule_text(const StreamMatch& match, const std::vector<AudioPreset>& rules);
StatusLine status_line(std::size_t rule, const std::vector<StreamMatch>& matches,
                       const std::vector<AudioPreset>& rules);
// "Applied to 2 tracks: rule 1 on #0, no rule on #1, rule 2 on #2"
std::string apply_summary(std::size_t tracks, const std::vector<StreamMatch>& matches);

View view(const VideoEditorApp& app);

// The frame's intents in the window's order: edits, add, remove, swap,
// restore, one apply to the file, then closing.
std::vector<Intent> in_order(std::vector<Intent> intents);
Change apply(VideoEditorApp& app, const Intent& intent);

std::vector<Intent> draw(const View& view, toolkit::Frame& frame);

}  // namespace app::windows::audio_defaults
