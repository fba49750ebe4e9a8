/*
 * Prepares what the About window shows and carries out what the user did in it. `view` only reads
 * the state, while `apply` takes one intent and writes the filter text or the open flag back,
 * where the next `view` finds it.
 */
#include "app/windows/about.hpp"

#include <fmt/format.h>

#include "platform/open_link.hpp"

namespace app::windows::about {

Sentence build_licence(const std::optional<ToolCheck>& check) {
    if (!check) return {"Still checking the FFmpeg found here.", {}};
    if (check->ffmpeg.is_missing()) return {"No FFmpeg found here.", {}};
    const std::string version = check->ffmpeg.short_text();
    std::string_view name;
    // The first two cases return sentences of their own; the others only choose the name for the
    // shared sentence below.
    switch (check->ffmpeg_licence) {
        case media::Licence::NonFree:
            return {fmt::format("The one found here ({}) was built with --enable-nonfree: it can be used, but not "
                                "passed on to anyone, with this app or without it.",
                                version),
                    panels::red};
        case media::Licence::Unknown:
            return {fmt::format("The one found here ({}) doesn't say which licence it was built under.", version), {}};
        case media::Licence::Lgpl2_1OrLater: name = "LGPL version 2.1 or later"; break;
        case media::Licence::Lgpl3OrLater: name = "LGPL version 3 or later"; break;
        case media::Licence::Gpl2OrLater: name = "GPL version 2 or later"; break;
        case media::Licence::Gpl3OrLater: name = "GPL version 3 or later"; break;
    }
    return {fmt::format("The one found here ({}) comes under {}.", version, name), {}};
}

View view(const VideoEditorApp& app, const licenses::Notices& notices) {
    View v;
    // The view points at the notices instead of copying them, so they must outlive it.
    v.notices = &notices;
    v.licence = build_licence(app.tools.tool_check);
    const auto build = notices.in_build("windows");
    v.summary = licenses::summary(build);
    // Counted before filtering, so typing in the filter leaves the total and the summary alone.
    v.parts = build.size();
    v.filter = app.windows.notices_filter;
    std::optional<licenses::Kind> previous;
    for (const licenses::Component* c : build) {
        if (!licenses::shown(*c, v.filter)) continue;
        // The heading flag compares with the last component that passed the filter, so a kind with
        // every component hidden gets no heading. Shown kinds A, A, B give true, false, true.
        // Components must arrive grouped by kind, or a heading would repeat.
        v.sections.push_back({previous != c->kind, c->kind, c, licenses::header(*c)});
        previous = c->kind;
    }
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    if (const auto* f = std::get_if<SetFilter>(&intent)) {
        app.windows.notices_filter = f->text;
    } else if (std::holds_alternative<OpenLink>(intent)) {
        (void)platform::open_link(std::string(ffmpeg_legal_url));
    } else if (std::holds_alternative<Close>(intent)) {
        app.windows.show_about = false;
    }
    return changed::nothing;
}

}  // namespace app::windows::about
