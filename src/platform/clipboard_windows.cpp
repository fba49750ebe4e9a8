#include "platform/clipboard.hpp"
#include "platform/clipboard_windows.hpp"
#include "platform/environment.hpp"

namespace platform {

namespace {

// The drive form of a verbatim path ("\\?\C:\x" -> "C:\x"), and the ordinary
// share form of a verbatim share path ("\\?\UNC\server\share" -> "\\server\share").
std::string ordinary_path(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

ProcessSpec clipboard_command(const std::filesystem::path& full) {
    auto windows = windows_folder().value_or(std::filesystem::path(L"C:\\Windows"));
    ProcessSpec spec;
    spec.program = path_to_utf8(windows / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
    spec.args = {"-NoProfile", "-NonInteractive", "-Command", "Set-Clipboard -LiteralPath $env:TOLVANEK_CLIPBOARD_FILE"};
    // The path travels only in the variable; the command text never changes.
    spec.env_add = {{"TOLVANEK_CLIPBOARD_FILE", ordinary_path(path_to_utf8(full))}};
    spec.creation_flags = CREATE_NO_WINDOW;
    // Standard output is read (and dropped) only so that PowerShell never stalls on it.
    spec.stdout_mode = Stdio::Pipe;
    return spec;
}

Status<std::string> put_file_on_clipboard(const std::filesystem::path& full) {
    return run_clipboard_program("PowerShell", clipboard_command(full), {});
}

}  // namespace platform
