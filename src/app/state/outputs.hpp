// The outputs of the current settings, the problems that block queueing, and
// the black-bar measurement of the open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ffmpeg/draw.hpp"
#include "engine/framing/framing.hpp"
#include "engine/preflight/check.hpp"
#include "engine/preview/bars.hpp"

namespace app {

struct OutputJob {
    std::optional<std::size_t> variant;  // index into frame_variants; none for the whole source frame
    std::string name;                    // the frame size's name, "Source" without one
    std::string file_name;               // without folder
    std::vector<std::string> commands;   // one, or pass 1 and pass 2
    std::vector<preflight::Verdict> verdicts;  // one per command once checked
    std::optional<std::string> passlog;  // two-pass log prefix
    bool edited = false;                 // edited by hand: rebuilds leave it alone
};

enum class ProblemTopic : std::uint8_t { General = 0, FrameSizes = 1, OutputFolder = 2 };

// The measurement held for one file and trim range.
struct BarsCheck {
    struct Measuring {
        bars::Measurement measurement;      // dropping it cancels the worker
        std::optional<bars::Outcome> previous;  // the last result for this file, in force meanwhile
    };
    struct Finished {
        bars::Outcome result;
    };
    std::variant<Measuring, Finished> state;
    std::filesystem::path path;
    double in_secs = 0;
    double out_secs = 0;
};

// The text filters a rebuild made for one frame, item by item: the next
// rebuild makes again only those whose item changed.
struct TextFilters {
    framing::OutputFrame frame;
    std::vector<ffmpeg::TextDraw> items;
    std::vector<std::string> filters;  // one per item
};

struct Outputs {
    std::vector<OutputJob> jobs;
    std::size_t selected_job = 0;
    std::vector<std::pair<ProblemTopic, std::string>> problems;  // any entry blocks queueing
    std::optional<BarsCheck> bars;
    // The jobs were built without the open file's frame times, which are
    // being scanned (where to open a source that cannot seek by key frame,
    // where a stream copy starts and ends, the frames a two-pass encode
    // counts); they are rebuilt once the scan ends.
    bool awaiting_frame_index = false;
    std::vector<TextFilters> text_filters;  // of the last rebuild, by frame
    preflight::GraphCache graphs;           // the graphs of the last checks
};

}  // namespace app
