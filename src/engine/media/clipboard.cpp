#include "engine/media/clipboard.hpp"

#include <exception>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/media/media.hpp"
#include "platform/process.hpp"
#include "base/text.hpp"

namespace clipboard {

namespace fs = std::filesystem;

std::optional<Outcome> Copy::result() const {
    if (!slot) return std::nullopt;
    std::lock_guard lock(slot->mutex);
    return slot->outcome;
}

Copy copy_file(const fs::path& path, ports::ContextHandle context) {
    auto slot = std::make_shared<Copy::Slot>();
    std::thread([path, slot, context = std::move(context)] {
        Outcome outcome = Err(std::string("couldn't copy the file"));
        try {
            outcome = put_file(path);
        } catch (const std::exception& e) {
            outcome = Err(fmt::format("couldn't copy the file: {}", e.what()));
        } catch (...) {
        }
        {
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::move(outcome);
        }
        if (context) context->request_repaint();
    }).detach();
    return Copy{path, std::chrono::steady_clock::now(), std::move(slot)};
}

namespace {

struct Program {
    std::string name;  // as shown in messages
    fs::path path;
    std::vector<std::string> args;
};

// The outcome of a clipboard program that has ended.
Outcome judge(const std::string& name, const platform::ExitStatus& status, std::string_view stderr_bytes) {
    if (status.success()) return Ok{};
    std::string errors = text::decode_lossy(stderr_bytes);
    for (std::string_view line : text::split_lines(errors)) {
        std::string_view trimmed = text::trim(line);
        if (!trimmed.empty()) return Err(std::string(trimmed));
    }
    return Err(fmt::format("{} failed ({})", name, media::exit_status_text(status)));
}

#ifdef _WIN32

// The drive form of a verbatim path ("\\?\C:\x" -> "C:\x"), and the ordinary
// share form of a verbatim share path ("\\?\UNC\server\share" -> "\\server\share").
std::string ordinary_path(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

Outcome put_path(const fs::path& full) {
    auto windows = platform::env("SystemRoot");
    if (!windows || windows->empty()) windows = platform::env("WINDIR");
    fs::path folder = windows && !windows->empty() ? platform::path_from_utf8(*windows) : fs::path("C:\\Windows");
    Program powershell{"PowerShell", folder / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe", {}};

    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(powershell.path);
    spec.args = {"-NoProfile", "-NonInteractive", "-Command", "Set-Clipboard -LiteralPath $env:TOLVANEK_CLIPBOARD_FILE"};
    // The path travels only in the variable; the command text never changes.
    spec.env_add = {{"TOLVANEK_CLIPBOARD_FILE", ordinary_path(platform::path_to_utf8(full))}};
    spec.creation_flags = platform::CREATE_NO_WINDOW;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Pipe;
    auto spawned = platform::Child::spawn(spec);
    if (!spawned) return Err(fmt::format("couldn't start PowerShell: {}", spawned.error().text()));
    platform::Child child = std::move(spawned).value();

    // Standard output is read only so that PowerShell never stalls on it.
    std::thread out_reader([out = child.take_stdout()]() mutable {
        char buffer[4096];
        while (out.read(buffer, sizeof buffer) > 0) {
        }
    });
    auto err = child.take_stderr();
    std::string errors;
    char buffer[4096];
    std::ptrdiff_t n;
    while ((n = err.read(buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<std::size_t>(n));
    out_reader.join();
    auto status = child.wait();
    if (!status) return Err(fmt::format("couldn't start PowerShell: {}", status.error().text()));
    return judge(powershell.name, *status, errors);
}

#else

// A file:// URI: every byte but the unreserved ones and "/" percent-encoded.
std::string file_uri(const fs::path& full) {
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
    auto wayland = platform::env("WAYLAND_DISPLAY");
    if (wayland && !wayland->empty()) {
        if (auto path = platform::find_program("wl-copy")) return Program{"wl-copy", *path, {"--type", "text/uri-list"}};
    }
    if (auto path = platform::find_program("xclip"))
        return Program{"xclip", *path, {"-selection", "clipboard", "-t", "text/uri-list"}};
    return std::nullopt;
}

Outcome put_path(const fs::path& full) {
    auto program = find_clipboard_program();
    if (!program) return Err(std::string("no clipboard program was found — install wl-clipboard or xclip"));

    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(program->path);
    spec.args = program->args;
    spec.creation_flags = platform::CREATE_NO_WINDOW;
    // These programs stay in the background to serve the clipboard, keeping
    // the streams they inherited: standard output goes nowhere, and standard
    // error is read once the program itself has ended.
    spec.stdin_mode = platform::Stdio::Pipe;
    spec.stdout_mode = platform::Stdio::Null;
    spec.stderr_mode = platform::Stdio::Pipe;
    auto spawned = platform::Child::spawn(spec);
    if (!spawned) return Err(fmt::format("couldn't start {}: {}", program->name, spawned.error().text()));
    platform::Child child = std::move(spawned).value();
    {
        auto input = child.take_stdin();
        std::string list = file_uri(full) + "\r\n";
        (void)input.write_all(list.data(), list.size());  // a program that stopped reading tells by its exit
    }
    auto err = child.take_stderr();
    auto status = child.wait();
    if (!status) return Err(fmt::format("couldn't start {}: {}", program->name, status.error().text()));
    return judge(program->name, *status, err.read_ready());
}

#endif

}  // namespace

Outcome put_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return Err(std::string("the file is no longer there"));
    fs::path full = fs::canonical(path, ec);
    if (ec) {
        full = fs::absolute(path, ec);
        if (ec) full = path;
    }
    return put_path(full);
}

}  // namespace clipboard
