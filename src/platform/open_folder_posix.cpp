/*
 * Describes an xdg-open run that takes the folder's unchanged bytes as its one argument.
 */
#include "platform/open_folder.hpp"

namespace platform {

ProcessSpec file_manager_command(const std::filesystem::path& folder) {
    ProcessSpec spec;
    spec.program = "xdg-open";
    spec.outlives_program = true;
    spec.args = {path_to_utf8(folder)};
    return spec;
}

}  // namespace platform
