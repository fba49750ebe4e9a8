#include "platform/clipboard.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "base/text.hpp"

namespace platform {

namespace {

// Enough for any sentence; the rest of a flood is read and dropped.
constexpr std::size_t kept_error_bytes = 64 * 1024;
// A message line stays readable: a longer first line is cut with an ellipsis.
constexpr std::size_t message_characters = 200;

void keep(std::string& kept, std::string_view more) {
    if (kept.size() < kept_error_bytes) kept.append(more.substr(0, kept_error_bytes - kept.size()));
}

Status<std::string> judge(const std::string& name, const ExitStatus& status, std::string_view stderr_bytes) {
    if (status.success()) return Ok{};
    std::string errors = text::decode_lossy(stderr_bytes);
    for (std::string_view line : text::split_lines(errors)) {
        std::string_view trimmed = text::trim(line);
        if (!trimmed.empty()) return Err(text::shorten(trimmed, message_characters));
    }
    return Err(fmt::format("{} failed ({})", name, status.text()));
}

}  // namespace

Status<std::string> run_clipboard_program(const std::string& name, ProcessSpec spec, std::string_view input) {
    spec.stdin_mode = input.empty() ? Stdio::Null : Stdio::Pipe;
    spec.stderr_mode = Stdio::Pipe;
    auto spawned = Child::spawn(spec);
    if (!spawned) return Err(fmt::format("couldn't start {}: {}", name, spawned.error().text()));
    Child child = std::move(spawned).value();
    if (!input.empty()) {
        auto in = child.take_stdin();
        (void)in.write_all(input.data(), input.size());  // a program that stopped reading tells by its exit
    }
    // Read while it runs, never to the end of file: the X11 and Wayland
    // programs go on in the background to serve the clipboard, keeping the
    // pipes they inherited.
    Pipe out = child.take_stdout();
    Pipe err = child.take_stderr();
    std::string errors;
    while (true) {
        (void)out.read_ready();
        keep(errors, err.read_ready());
        auto polled = child.try_wait();
        if (!polled) {
            kill_and_wait(child);
            return Err(fmt::format("couldn't start {}: {}", name, polled.error().text()));
        }
        if (auto status = *polled) {
            keep(errors, err.read_ready());
            return judge(name, *status, errors);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace platform
