// The per-user folder for settings and logs.
#pragma once

#include <filesystem>

namespace platform {

// APPDATA/Tolvanek on every system (it keeps tests exact); elsewhere than
// Windows then $XDG_CONFIG_HOME/Tolvanek or $HOME/.config/Tolvanek; then the
// executable's folder; empty (the working folder) when all of these fail.
std::filesystem::path data_folder();

}  // namespace platform
