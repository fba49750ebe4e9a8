/*
 * Shows the file and folder pickers by running zenity as a child process and reading the chosen
 * path from its output. The public functions only choose the arguments; run_zenity starts the
 * child, waits for it and builds the answer.
 */
#include "platform/dialog.hpp"
#include "platform/process.hpp"

namespace platform {

namespace {

// zenity prints the chosen path and a newline, exits 1 when cancelled.
DialogAnswer run_zenity(std::vector<std::string> args) {
    DialogAnswer answer;
    const auto zenity = find_program("zenity");
    if (!zenity) {
        answer.failure = "No file dialog is available (zenity is not installed).";
        return answer;
    }
    ProcessSpec spec;
    spec.program = zenity->string();
    spec.args = std::move(args);
    spec.stdin_mode = Stdio::Null;
    spec.stdout_mode = Stdio::Pipe;
    spec.stderr_mode = Stdio::Null;
    auto child = Child::spawn(spec);
    if (!child) {
        answer.failure = "The file dialog couldn't be started: " + child.error().text();
        return answer;
    }
    Pipe out = child->take_stdout();
    // Read before the wait, so that the child can't block on a full pipe while we wait for it.
    PipeBytes bytes = out.read_all(1 << 20);
    auto status = child->wait();
    // Cancelling or any other failed exit leaves both fields empty: no choice, but no failure text
    // either.
    if (!status || !status->success()) return answer;
    std::string text = std::move(bytes.bytes);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) answer.chosen = path_from_utf8(text);
    return answer;
}

}  // namespace

DialogAnswer choose_file(std::span<const FileFilter> filters, std::string_view title) {
    return run_zenity(zenity_file_args(filters, title));
}

DialogAnswer choose_folder() { return run_zenity({"--file-selection", "--directory"}); }

}  // namespace platform
