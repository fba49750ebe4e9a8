/*
 * Asks the user for a file by running zenity and reading the path it prints. zenity_arguments
 * turns the request into options, and choose_file spawns the program, collects its output and
 * treats a failure at any step as no choice.
 */
#include "app/windows/choose_file.hpp"

#include "base/text.hpp"
#include "platform/process.hpp"

namespace app::windows {

// A filter named "Video" with extensions mp4 and mkv becomes "--file-filter=Video | *.mp4 *.mkv";
// the extension "*" stays a bare "*".
std::vector<std::string> zenity_arguments(const FileRequest& request) {
    std::vector<std::string> args = {"--file-selection"};
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    for (const FileFilter& f : request.filters) {
        std::string filter = "--file-filter=" + f.name + " |";
        for (const std::string& e : f.extensions) filter += e == "*" ? " *" : " *." + e;
        args.push_back(std::move(filter));
    }
    return args;
}

std::optional<std::string> choose_file(const FileRequest& request) {
    platform::ProcessSpec spec;
    spec.program = "zenity";
    spec.args = zenity_arguments(request);
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    if (!child) return std::nullopt;
    platform::Pipe out = child.value().take_stdout();
    // Reading comes before waiting, because a child blocked on a full pipe would not exit. Output
    // is limited to 1 MiB.
    const auto bytes = out.read_all(1 << 20);
    auto status = child.value().wait();
    // zenity exits with a non-zero status on cancel, so cancelling and failing end the same way.
    if (!status || !status.value().success() || bytes.over_limit || bytes.failed) return std::nullopt;
    std::string path = bytes.bytes;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) return std::nullopt;
    return text::decode_lossy(path);
}

}  // namespace app::windows
