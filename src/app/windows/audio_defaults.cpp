#include "app/windows/audio_defaults.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/ops/audio_defaults.hpp"
#include "app/ops/regenerate.hpp"
#include "base/text.hpp"

namespace app::windows::defaults {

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
                m.rule = i;
                break;
            }
        out.push_back(std::move(m));
    }
    return out;
}

std::string rule_text(const StreamMatch& match, const std::vector<AudioPreset>& rules) {
    if (!match.rule || *match.rule >= rules.size()) return "No rule (plain pass-through)";
    const std::string_view pattern = text::trim(rules[*match.rule].pattern);
    if (pattern.empty()) return fmt::format("Rule {} (matches anything)", *match.rule + 1);
    return fmt::format("Rule {} \u2014 \"{}\"", *match.rule + 1, pattern);
}

StatusLine status_line(std::size_t rule, const std::vector<StreamMatch>& matches,
                       const std::vector<AudioPreset>& rules) {
    std::vector<std::string> won;
    for (const StreamMatch& m : matches)
        if (m.rule == rule) won.push_back(fmt::format("#{}", m.stream));
    if (!won.empty())
        return {fmt::format("Matches {} {}", won.size() == 1 ? "stream" : "streams", fmt::join(won, ", ")),
                panels::green};
    if (rule < rules.size())
        for (const StreamMatch& m : matches)
            if (m.rule && *m.rule != rule && rules[rule].matches(m.title, m.stream))
                return {fmt::format("Never used \u2014 rule {} claims it first", *m.rule + 1), panels::amber};
    return {"Matches nothing in this file", panels::grey(130)};
}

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
    TrackSettings s = edited;
    if (!std::isfinite(s.volume)) s.volume = before.volume;
    if (!std::isfinite(s.denoise_mix)) s.denoise_mix = before.denoise_mix;
    for (auto field : {&TrackSettings::gate_db, &TrackSettings::limiter_db, &TrackSettings::vocal_clarity})
        if ((s.*field) && !std::isfinite(*(s.*field))) s.*field = before.*field;
    return s;
}

}  // namespace

Outcome apply(VideoEditorApp& app, const std::vector<Intent>& intents) {
    Outcome out;
    auto& rules = app.prefs.audio_presets;
    // Edits first: they describe the rules as drawn, before any reordering.
    for (const Intent& i : intents)
        if (const auto* e = std::get_if<EditRule>(&i); e && e->index < rules.size()) {
            AudioPreset rule{e->rule.pattern, checked(e->rule.settings, rules[e->index].settings)};
            if (!(rule == rules[e->index])) {
                rules[e->index] = std::move(rule);
                out.rule_edit = true;
            }
        }
    for (const Intent& i : intents)
        if (std::holds_alternative<Add>(i)) {
            rules.push_back(AudioPreset{});
            out.rule_edit = true;
        }
    for (const Intent& i : intents)
        if (const auto* r = std::get_if<Remove>(&i); r && r->index < rules.size()) {
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(r->index));
            out.rule_edit = true;
        }
    for (const Intent& i : intents)
        if (const auto* s = std::get_if<Swap>(&i); s && s->a < rules.size() && s->b < rules.size() && s->a != s->b) {
            std::swap(rules[s->a], rules[s->b]);
            out.rule_edit = true;
        }
    for (const Intent& i : intents)
        if (std::holds_alternative<Restore>(i)) {
            rules = ffmpeg::default_audio_presets();
            out.rule_edit = true;
        }
    for (const Intent& i : intents)
        if (std::holds_alternative<ApplyToFile>(i) && !out.applied) {
            for (AudioTrack& t : app.audio.tracks) t.settings = ops::preset_settings_for(app, t.stream);
            app.windows.presets_status =
                apply_summary(app.audio.tracks.size(), stream_matches(app.audio.audio_streams, rules));
            ops::regenerate_command(app);
            out.applied = true;
        }
    if (out.rule_edit) {
        app.windows.presets_status.reset();
        app.config_dirty = true;
    }
    for (const Intent& i : intents)
        if (std::holds_alternative<Close>(i)) out.closed = true;
    if (out.closed) {
        app.windows.show_presets = false;
        app.windows.presets_status.reset();
    }
    return out;
}

}  // namespace app::windows::defaults
