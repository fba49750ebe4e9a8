/*
 * Decides which audio preset wins each stream of the open file, turns that into display text and
 * carries out the user's changes to the preset list. view builds a snapshot for drawing:
 * stream_matches runs first, and the status lines and grid rows are derived from its result. The
 * intents that drawing returns pass through in_order, which fixes their sequence, and apply then
 * changes the app one intent at a time. Changing a rule clears the last summary in
 * app.windows.presets_status, while applying the rules to the file writes a new one.
 */
#include "app/windows/audio_defaults.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/ops/audio_defaults.hpp"
#include "base/text.hpp"

namespace app::windows::audio_defaults {

// Returns one entry per stream, in stream order. A missing title is matched as an empty string,
// and a stream that no rule matches stays in the result with its rule unset.
std::vector<StreamMatch> stream_matches(const std::vector<AudioStreamInfo>& streams,
                                        const std::vector<AudioPreset>& rules) {
    std::vector<StreamMatch> out;
    for (const AudioStreamInfo& s : streams) {
        StreamMatch m;
        m.title = s.title.value_or("");
        m.label = s.label();
        m.stream = s.index;
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i].matches(m.title, m.stream)) {
                // Stopping here is what gives the list order its meaning: if rules 0 and 2 both
                // match, 0 is recorded and 2 is not tried.
                m.rule = i;
                break;
            }
        out.push_back(std::move(m));
    }
    return out;
}

std::string rule_text(const StreamMatch& match, const std::vector<AudioPreset>& rules) {
    // The range check covers a match computed against a longer list than the one passed in.
    if (!match.rule || *match.rule >= rules.size()) return "No rule (plain pass-through)";
    const std::string_view pattern = text::trim(rules[*match.rule].pattern);
    // A pattern of spaces only is shown as blank. Numbers are shown from 1, so index 0 reads "Rule
    // 1".
    if (pattern.empty()) return fmt::format("Rule {} (matches anything)", *match.rule + 1);
    return fmt::format("Rule {} \u2014 \"{}\"", *match.rule + 1, pattern);
}

// Tries three answers in order: the streams this rule won, then a stream it matches but another
// rule holds, then no match. A rule that won streams 0 and 2 gives "Matches streams #0, #2", even
// if it lost others.
StatusLine status_line(std::size_t rule, const std::vector<StreamMatch>& matches,
                       const std::vector<AudioPreset>& rules) {
    std::vector<std::string> won;
    for (const StreamMatch& m : matches)
        if (m.rule == rule) won.push_back(fmt::format("#{}", m.stream));
    if (!won.empty())
        return {fmt::format("Matches {} {}", won.size() == 1 ? "stream" : "streams", fmt::join(won, ", ")),
                panels::green};
    // Matches again, because a StreamMatch records just its winner. As stream_matches takes the
    // first match, the holder found here stands earlier in the list. The first such stream decides
    // which rule is named.
    if (rule < rules.size())
        for (const StreamMatch& m : matches)
            if (m.rule && *m.rule != rule && rules[rule].matches(m.title, m.stream))
                return {fmt::format("Never used \u2014 rule {} claims it first", *m.rule + 1), panels::amber};
    return {"Matches nothing in this file", panels::grey(130)};
}

// The track count and the stream list are separate inputs, so the number announced can differ from
// the number of streams listed.
std::string apply_summary(std::size_t tracks, const std::vector<StreamMatch>& matches) {
    std::vector<std::string> parts;
    for (const StreamMatch& m : matches)
        parts.push_back(m.rule ? fmt::format("rule {} on #{}", *m.rule + 1, m.stream)
                               : fmt::format("no rule on #{}", m.stream));
    return fmt::format("Applied to {} track{}: {}", tracks, tracks == 1 ? "" : "s", fmt::join(parts, ", "));
}

View view(const VideoEditorApp& app) {
    View v;
    v.rules = app.prefs.audio_presets;
    v.matches = stream_matches(app.audio.audio_streams, v.rules);
    // Pushed in rule order, so status[i] describes rules[i]; the drawing code relies on that.
    for (std::size_t i = 0; i < v.rules.size(); ++i) v.status.push_back(status_line(i, v.matches, v.rules));
    for (const StreamMatch& m : v.matches) v.grid.push_back({m.label, rule_text(m, v.rules)});
    v.models = app.prefs.arnndn_model_paths;
    v.file_open = app.session.media.has_value();
    v.presets_status = app.windows.presets_status;
    return v;
}

namespace {

// A rule edit keeps only finite numbers: the editor's widgets let a typed
// NaN or infinity through.
TrackSettings checked(const TrackSettings& edited, const TrackSettings& before) {
    return panels::finite_or(edited, before);
}

}  // namespace

// Edits go first because their index refers to the list as drawn. With rules A, B, C and both an
// edit of 2 and a removal of 0, the edit reaches C before A goes; the other way round, index 2
// would be out of range and the edit lost. The sort is stable, so intents of the same kind keep
// their order.
std::vector<Intent> in_order(std::vector<Intent> intents) {
    auto rank = [](const Intent& i) -> int {
        if (std::holds_alternative<EditRule>(i)) return 0;  // the rules as drawn, before any reordering
        if (std::holds_alternative<Add>(i)) return 1;
        if (std::holds_alternative<Remove>(i)) return 2;
        if (std::holds_alternative<Swap>(i)) return 3;
        if (std::holds_alternative<Restore>(i)) return 4;
        if (std::holds_alternative<ApplyToFile>(i)) return 5;
        return 6;
    };
    std::stable_sort(intents.begin(), intents.end(), [&](const Intent& a, const Intent& b) { return rank(a) < rank(b); });
    bool applied = false;
    // The flag is captured by reference, so it holds even if the algorithm copies the predicate.
    std::erase_if(intents, [&](const Intent& i) {
        if (!std::holds_alternative<ApplyToFile>(i)) return false;
        return std::exchange(applied, true);
    });
    return intents;
}

namespace {

// A rule changed: the saved list with it, and the last summary is out of date.
Change rule_edited(VideoEditorApp& app) {
    app.windows.presets_status.reset();
    return changed::settings;
}

}  // namespace

// Indexes are checked against the current list, since an earlier intent of the same frame may have
// shortened it. The returned Change tells the caller what was touched; a stale index or an edit
// without effect reports nothing.
Change apply(VideoEditorApp& app, const Intent& intent) {
    auto& rules = app.prefs.audio_presets;
    if (const auto* e = std::get_if<EditRule>(&intent)) {
        if (e->index >= rules.size()) return changed::nothing;
        AudioPreset rule{e->rule.pattern, checked(e->rule.settings, rules[e->index].settings)};
        // Compared after the number check, so an edit that leaves the rule as it was keeps the
        // last summary.
        if (rule == rules[e->index]) return changed::nothing;
        rules[e->index] = std::move(rule);
        return rule_edited(app);
    }
    if (std::holds_alternative<Add>(intent)) {
        rules.push_back(AudioPreset{});
        return rule_edited(app);
    }
    if (const auto* r = std::get_if<Remove>(&intent)) {
        if (r->index >= rules.size()) return changed::nothing;
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(r->index));
        return rule_edited(app);
    }
    if (const auto* s = std::get_if<Swap>(&intent)) {
        if (s->a >= rules.size() || s->b >= rules.size() || s->a == s->b) return changed::nothing;
        std::swap(rules[s->a], rules[s->b]);
        return rule_edited(app);
    }
    if (std::holds_alternative<Restore>(intent)) {
        rules = ffmpeg::default_audio_presets();
        return rule_edited(app);
    }
    if (std::holds_alternative<ApplyToFile>(intent)) {
        // Overwrites the settings of each track. in_order puts this after the rule changes, so it
        // uses the updated list and its summary isn't cleared by a later edit.
        for (AudioTrack& t : app.audio.tracks) t.settings = ops::preset_settings_for(app, t.stream);
        app.windows.presets_status =
            apply_summary(app.audio.tracks.size(), stream_matches(app.audio.audio_streams, rules));
        return changed::outputs;  // the tracks, not the saved rules
    }
    if (std::holds_alternative<Close>(intent)) {
        app.windows.show_presets = false;
        app.windows.presets_status.reset();
    }
    return changed::nothing;
}

}  // namespace app::windows::audio_defaults
