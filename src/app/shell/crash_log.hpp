// The crash log "crash.log" in the data folder: one entry for every failure
// that ends a thread or the program.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace app::shell {

inline constexpr std::string_view program_text = "tolvanek 1.0.0";

// Installs the handlers, with the log's path computed now so that no handler
// has to look for the data folder. First thing in main.
void install_crash_log();

// "{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC" of Unix seconds.
std::string utc(std::uint64_t secs);

// What an exception says, for its entry.
std::string describe(const std::exception_ptr& failure);

}  // namespace app::shell
