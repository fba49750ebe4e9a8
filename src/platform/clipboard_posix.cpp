/*
 * Puts a file on the desktop's clipboard by handing its percent-encoded URI to an installed
 * helper, wl-copy or xclip. The helper is looked up anew for each call and told that the text is a
 * URI list; run_clipboard_program then starts it, feeds it the URI and judges its exit.
 */
#include <optional>

#include <fmt/format.h>

#include "platform/clipboard.hpp"
#include "platform/environment.hpp"

namespace platform {

namespace {

struct Program {
    std::string name;  // as shown in messages
    std::filesystem::path path;
    std::vector<std::string> args;
};

// A file:// URI: every byte but the unreserved ones and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& full) {
    std::string uri = "file://";
    for (unsigned char c : full.native()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            uri.push_back(static_cast<char>(c));
        else
            uri += fmt::format("%{:02X}", c);
    }
    return uri;
}

std::optional<Program> find_clipboard_program() {
    auto wayland = env("WAYLAND_DISPLAY");
    // An empty variable counts as unset, and a Wayland session without wl-copy still falls back to
    // xclip.
    if (wayland && !wayland->empty()) {
        if (auto path = find_program("wl-copy")) return Program{"wl-copy", *path, {"--type", "text/uri-list"}};
    }
    if (auto path = find_program("xclip"))
        return Program{"xclip", *path, {"-selection", "clipboard", "-t", "text/uri-list"}};
    return std::nullopt;
}

}  // namespace

Status<std::string> put_file_on_clipboard(const std::filesystem::path& full) {
    auto program = find_clipboard_program();
    if (!program) return Err(std::string("no clipboard program was found — install wl-clipboard or xclip"));
    ProcessSpec spec;
    spec.program = path_to_utf8(program->path);
    spec.args = program->args;
    // Standard output goes nowhere: the program keeps it while it serves the clipboard.
    spec.stdout_mode = Stdio::Null;
    // A text/uri-list ends its lines with CR LF.
    return run_clipboard_program(program->name, std::move(spec), file_uri(full) + "\r\n");
}

}  // namespace platform
