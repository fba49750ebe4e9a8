// The process's surroundings: environment variables, its own file, the
// Windows folder, the processor count.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// An environment variable; none when unset.
std::optional<std::string> env(const char* name);
// An environment variable read as a folder; none when unset or empty.
std::optional<std::filesystem::path> env_folder(const char* name);

std::optional<std::filesystem::path> executable_path();

// The Windows folder (C:\Windows); none on other systems.
std::optional<std::filesystem::path> windows_folder();

unsigned processor_count();

}  // namespace platform
