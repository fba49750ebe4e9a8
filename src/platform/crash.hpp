// The crash log: one entry appended to a file for every failure that ends a
// thread or the program. An entry is built whole and appended with one
// write, so entries of two threads failing at once never interleave.
//
//     ---- 2024-02-29 23:59:07 UTC (unix 1709251147), tolvanek 1.0.0, thread 'frame pacer'
//     exception: what the exception said
//     backtrace, one frame per line
//
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::crash {

// Keeps the log path and the program's name and version for the life of the
// process, and installs the std::terminate handler and, on POSIX, handlers
// for the fatal signals (on Windows, the unhandled-exception filter). Each
// writes its entry and then hands over to the handling that was there before.
// Installing again only changes the path and the program text.
void install(const std::filesystem::path& log_path, std::string program);

// Reserves stack on the calling thread for the handlers, so that a stack
// overflow still gets its entry (Windows; POSIX handlers run on a stack of
// their own). `install` does it for its thread, `spawn` for each it starts.
void prepare_thread() noexcept;

// Appends an entry for the calling thread, then prints the description to
// standard error as the default failure report would. Every I/O failure is
// ignored; never throws. Before `install` only the print happens.
void report(std::string_view description) noexcept;

// "{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC" of Unix seconds, into `out`
// without allocating; returns the length (at most `size`).
std::size_t format_utc(std::uint64_t secs, char* out, std::size_t size) noexcept;

// "---- {utc} (unix {secs}), {program}, thread '{thread}'\n{description}\n{backtrace}\n"
std::string entry_text(std::uint64_t secs, std::string_view program, std::string_view thread,
                       std::string_view description, std::string_view backtrace);

// The calling thread's stack, one frame per line.
std::string backtrace_text();

// Seconds since the Unix epoch by the system clock; 0 before the epoch.
std::uint64_t unix_now() noexcept;

// Appends the bytes to the log with one write, ignoring failures.
// Async-signal-safe on POSIX.
void append(const char* bytes, std::size_t length) noexcept;

namespace detail {
// Each system's half of `install`.
void set_log_path(const std::filesystem::path& log_path);
void install_fatal_handlers();
// The program text given to install; empty before.
std::string_view program() noexcept;
// True once the std::terminate handler wrote its entry (the abort it ends in
// must not write a second one).
bool terminate_logged() noexcept;
}  // namespace detail

}  // namespace platform::crash
