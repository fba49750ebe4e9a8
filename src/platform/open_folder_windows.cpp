/*
 * Builds the explorer command from a program path under the Windows folder and one argument.
 */
#include "platform/open_folder.hpp"

#include "platform/environment.hpp"

namespace platform {

ProcessSpec file_manager_command(const std::filesystem::path& folder) {
    ProcessSpec spec;
    auto windows = windows_folder().value_or(std::filesystem::path(L"C:\\Windows"));
    spec.program = path_to_utf8(windows / "explorer.exe");
    spec.outlives_program = true;
    spec.args = {explorer_argument(path_to_utf8(folder.lexically_normal()))};
    // The argument brings its own quotes; quoted again at spawn, they would reach explorer as
    // literal characters.
    spec.verbatim_args = true;
    return spec;
}

}  // namespace platform
