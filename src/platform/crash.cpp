/*
 * Builds crash log entries and hooks std::terminate. A failure enters through report or the
 * terminate handler, write_entry gathers time, program text, thread name and backtrace into one
 * string, and append writes it out. The POSIX signal handler shares the program text, the
 * terminate flag and format_utc, so these work without allocating.
 */
#include "platform/crash.hpp"

#include <atomic>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "platform/thread_name.hpp"

namespace platform::crash {

namespace {

// Set by install, read by every handler afterwards: fixed storage, so that
// nothing is allocated or freed under a running handler.
char program_text[128];
// Zero, before install or after an empty program text, makes write_entry do nothing.
std::size_t program_length = 0;
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> terminate_written{false};

std::string describe_exception(std::exception_ptr current) {
    if (!current) return "terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return std::string("terminate called after an exception: ") + e.what();
    } catch (...) {
        return "terminate called after an exception of an unknown type";
    }
}

void write_entry(std::string_view description) noexcept {
    try {
        if (program_length == 0) return;
        std::string entry = entry_text(unix_now(), detail::program(), current_thread_name(), description, backtrace_text());
        append(entry.data(), entry.size());
    } catch (...) {
        // Out of memory while failing: the entry is lost, the report goes on.
    }
}

[[noreturn]] void on_terminate() {
    write_entry(describe_exception(std::current_exception()));
    // Set after the write, so that an abort during it can still be logged by the signal handler,
    // while the abort below is not logged twice.
    terminate_written = true;
    if (previous_terminate) previous_terminate();
    // Reached when there was no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

void put_two(char*& p, unsigned value) {
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string_view detail::program() noexcept { return std::string_view(program_text, program_length); }
bool detail::terminate_logged() noexcept { return terminate_written.load(); }

void install(const std::filesystem::path& log_path, std::string program) {
    // A longer text is cut to 128 bytes; no null is stored, so readers go by the length.
    program_length = std::min(program.size(), sizeof program_text);
    std::memcpy(program_text, program.data(), program_length);
    detail::set_log_path(log_path);
    // A second install only changes the path: chaining the handlers again
    // would make each one its own predecessor.
    static std::once_flag handlers;
    std::call_once(handlers, [] {
        previous_terminate = std::set_terminate(on_terminate);
        detail::install_fatal_handlers();
    });
}

void report(std::string_view description) noexcept {
    write_entry(description);
    try {
        std::string line = "thread '" + current_thread_name() + "' failed: " + std::string(description) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

std::size_t format_utc(std::uint64_t secs, char* out, std::size_t size) noexcept {
    // Civil date of a day count from 1970-01-01, on the proleptic Gregorian calendar.
    std::uint64_t days = secs / 86400;
    std::uint64_t s = secs % 86400;
    // Counting years from March puts the leap day last. For 2024-02-29, day 19782 becomes 739250:
    // era 5 (400 years, 146097 days each), day_of_era 8765.
    std::uint64_t shifted = days + 719468;  // days since 0000-03-01
    std::uint64_t era = shifted / 146097;
    std::uint64_t day_of_era = shifted % 146097;
    // Takes out the leap days before dividing: (8765 - 6 + 0 - 0) / 365 = 23. Without the last
    // term, the final day of an era would give year 400.
    std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Month 0 is March, and five months from there span 153 days. Day 365 gives m = 11, so day 365
    // - 337 + 1 = 29 of month 2.
    std::uint64_t m = (5 * day_of_year + 2) / 153;
    unsigned day = static_cast<unsigned>(day_of_year - (153 * m + 2) / 5 + 1);
    unsigned month = static_cast<unsigned>(m < 10 ? m + 3 : m - 9);
    // January and February belong to the next civil year: 23 + 2000 + 1 = 2024.
    std::uint64_t year = year_of_era + 400 * era + (month <= 2 ? 1 : 0);

    char text[64];
    char* p = text;
    // Room for the 20 digits a 64-bit number can have, so to_chars cannot fail.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, year);
    (void)ec;
    // A year of more than four digits makes pad negative and gets no zeros.
    for (std::ptrdiff_t pad = 4 - (end - digits); pad > 0; --pad) *p++ = '0';
    for (char* d = digits; d != end; ++d) *p++ = *d;
    *p++ = '-';
    put_two(p, month);
    *p++ = '-';
    put_two(p, day);
    *p++ = ' ';
    put_two(p, static_cast<unsigned>(s / 3600));
    *p++ = ':';
    put_two(p, static_cast<unsigned>(s % 3600 / 60));
    *p++ = ':';
    put_two(p, static_cast<unsigned>(s % 60));
    for (char c : {' ', 'U', 'T', 'C'}) *p++ = c;
    // Cut to the caller's size with no null added, so callers must use the returned length.
    std::size_t length = std::min(static_cast<std::size_t>(p - text), size);
    for (std::size_t i = 0; i < length; ++i) out[i] = text[i];
    return length;
}

std::string entry_text(std::uint64_t secs, std::string_view program, std::string_view thread,
                       std::string_view description, std::string_view backtrace) {
    char time[64];
    std::size_t time_length = format_utc(secs, time, sizeof time);
    char number[24];
    auto [end, ec] = std::to_chars(number, number + sizeof number, secs);
    (void)ec;
    std::string entry = "---- ";
    entry.append(time, time_length);
    entry += " (unix ";
    entry.append(number, end);
    entry += "), ";
    entry += program;
    entry += ", thread '";
    entry += thread;
    entry += "'\n";
    entry += description;
    entry += '\n';
    entry += backtrace;
    entry += '\n';
    return entry;
}

std::uint64_t unix_now() noexcept {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace platform::crash
