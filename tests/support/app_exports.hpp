// Running the editor's exports and the real tools that check them. Header
// only: for the test programs that link the application.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/state/video_editor_app.hpp"
#include "engine/media/media.hpp"
#include "engine/runner/queue.hpp"
#include "test_support.hpp"

namespace app_testing {

// The real ffmpeg or ffprobe with `args`; a failure to run shows as status -1
// with the reason in stderr_bytes.
inline media::ToolOutput run_tool(const std::string& tool, std::vector<std::string> args) {
    auto description = media::tool_command(testing_support::real_tool(tool));
    description.args = std::move(args);
    auto out = media::output_within(description, std::chrono::seconds(120));
    if (out) return std::move(out).value();
    media::ToolOutput failed;
    failed.status = -1;
    failed.stderr_bytes = out.error().text();
    return failed;
}

// Every pass of every output job, in order; the pass log goes with a job's
// last pass.
inline std::vector<runner::Job> runner_jobs(const app::VideoEditorApp& app) {
    std::vector<runner::Job> jobs;
    for (const app::OutputJob& job : app.outputs.jobs)
        for (std::size_t pass = 0; pass < job.commands.size(); ++pass)
            jobs.push_back({job.commands[pass], pass + 1 == job.commands.size() ? job.passlog : std::nullopt,
                            jobs.size()});
    return jobs;
}

}  // namespace app_testing
