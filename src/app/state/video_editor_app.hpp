// The one application state. It is built once at start-up, lives until the
// window closes, and is changed only on the interface thread; workers hand
// their results over through the channels and slots it holds.
//
// Fields by record:
//   session   media, load_error, in/out seconds and texts, last_playhead
//   view      the timeline's visible window
//   encode    the encode and output choices (saved, except output_name)
//   prefs     frame sizes, audio track defaults, text font, tool paths,
//             models, the timeline's look (saved)
//   outputs   jobs, selected_job, problems, bars
//   text      text boxes, their selection and drag, registered fonts
//   queue     queue items, batches, reopen mode, the run, its log
//   preview   player, scrub decoder, thumbnails, scrub target
//   audio     the open file's streams, exported tracks, sidechain
//   tools     the FFmpeg check and its receiver
//   windows   open windows and their status lines
//   layout    measurements exchanged between frames
#pragma once

#include "app/state/audio_tracks.hpp"
#include "app/state/encode_choices.hpp"
#include "app/state/layout_feedback.hpp"
#include "app/state/open_windows.hpp"
#include "app/state/outputs.hpp"
#include "app/state/preferences.hpp"
#include "app/state/preview.hpp"
#include "app/state/queue.hpp"
#include "app/state/session.hpp"
#include "app/state/text_overlays.hpp"
#include "app/state/timeline_view.hpp"
#include "app/state/tools.hpp"
#include "engine/ports/gui_context.hpp"

namespace app {

struct VideoEditorApp {
    // Holds values that stop work when dropped (the run, the measurement,
    // the check's receiver): never copied, never moved.
    VideoEditorApp() = default;
    VideoEditorApp(const VideoEditorApp&) = delete;
    VideoEditorApp& operator=(const VideoEditorApp&) = delete;

    Session session;
    TimelineView view;
    EncodeChoices encode;
    Preferences prefs;
    bool config_dirty = false;  // a saved setting changed since the last save
    Outputs outputs;
    TextOverlays text;
    Queue queue;
    Preview preview;
    AudioTracks audio;
    Tools tools;
    ports::ContextHandle ctx;  // handed to workers for repaints
    OpenWindows windows;
    LayoutFeedback layout;
};

}  // namespace app
