// A stand-in for an external program. Its arguments are steps run in order:
//   out:TEXT      write TEXT to stdout          err:TEXT      write TEXT to stderr
//   outn:N        write N bytes ('x') to stdout errn:N        write N bytes ('x') to stderr
//   outhex:HEX    write the bytes HEX to stdout errhex:HEX    the same to stderr
//   sleep:MS      sleep MS milliseconds         hang          sleep forever
//   exit:CODE     exit with CODE                signal:N      kill itself with signal N
//   record:FILE   write argv and environment to FILE (one entry a line, "argv" / "env" sections)
//   cwd           print the working folder to stdout
//   cmdline       print the command line as the system passed it (POSIX: the arguments, one space apart)
//   pid:FILE      write the process id to FILE
//   stdin         copy standard input to stdout
//   stdinto:FILE  copy standard input to FILE
//   waitfor:FILE  wait until FILE exists
//   daemon        go on in a background copy while the tool itself exits 0 (POSIX)
// Any other argument is ignored, so the tool can stand in under any name.
// With no step at all, the variable FAKE_TOOL_STEPS (steps split by '|')
// is run instead, and FAKE_TOOL_RECORD names a file to record to. A variable
// FAKE_TOOL_STEPS_<ARG>, named after one of the arguments without its leading
// "-" (FAKE_TOOL_STEPS_encoders for "-encoders"), takes the place of
// FAKE_TOOL_STEPS; the first argument that has one wins.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
extern char** environ;
#endif

namespace {

// Arguments, variables and file names are UTF-8 here; Windows hands them over
// in UTF-16 and opens files by UTF-16 names.
#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::filesystem::path file_path(std::string_view text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return std::filesystem::path(wide);
}

std::string file_text(const std::filesystem::path& path) { return utf8(path.c_str()); }
#else
std::filesystem::path file_path(std::string_view text) { return std::filesystem::path(std::string(text)); }
std::string file_text(const std::filesystem::path& path) { return path.string(); }
#endif

void write_bytes(FILE* stream, const char* data, std::size_t size) {
    std::fwrite(data, 1, size, stream);
    std::fflush(stream);
}

void write_count(FILE* stream, std::size_t count) {
    std::string block(64 * 1024, 'x');
    while (count > 0) {
        std::size_t n = count < block.size() ? count : block.size();
        write_bytes(stream, block.data(), n);
        count -= n;
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1])));
    return out;
}

void record(std::string_view file, int argc, char** argv) {
    std::ofstream out(file_path(file), std::ios::binary | std::ios::trunc);
    out << "argv\n";
    for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
    out << "env\n";
#ifdef _WIN32
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; e && *e; e += std::wcslen(e) + 1) {
        out << utf8(e) << "\n";
    }
    FreeEnvironmentStringsW(block);
#else
    for (char** e = environ; e && *e; ++e) out << *e << "\n";
#endif
}

bool starts(std::string_view arg, std::string_view prefix, std::string_view& rest) {
    if (arg.substr(0, prefix.size()) != prefix) return false;
    rest = arg.substr(prefix.size());
    return true;
}

// Runs one step; true when it was a step.
bool step(std::string_view arg, int argc, char** argv) {
    std::string_view v;
    if (starts(arg, "out:", v)) {
        write_bytes(stdout, v.data(), v.size());
    } else if (starts(arg, "err:", v)) {
        write_bytes(stderr, v.data(), v.size());
    } else if (starts(arg, "outn:", v)) {
        write_count(stdout, std::strtoull(std::string(v).c_str(), nullptr, 10));
    } else if (starts(arg, "errn:", v)) {
        write_count(stderr, std::strtoull(std::string(v).c_str(), nullptr, 10));
    } else if (starts(arg, "outhex:", v)) {
        auto bytes = from_hex(v);
        write_bytes(stdout, bytes.data(), bytes.size());
    } else if (starts(arg, "errhex:", v)) {
        auto bytes = from_hex(v);
        write_bytes(stderr, bytes.data(), bytes.size());
    } else if (starts(arg, "sleep:", v)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoll(std::string(v).c_str(), nullptr, 10)));
    } else if (arg == "hang") {
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (starts(arg, "exit:", v)) {
        std::fflush(nullptr);
        std::exit(std::atoi(std::string(v).c_str()));
    } else if (starts(arg, "signal:", v)) {
        std::fflush(nullptr);
#ifdef _WIN32
        std::exit(3);
#else
        int sig = std::atoi(std::string(v).c_str());
        std::signal(sig, SIG_DFL);
        std::raise(sig);
#endif
    } else if (starts(arg, "record:", v)) {
        record(v, argc, argv);
    } else if (starts(arg, "pid:", v)) {
        std::ofstream out{file_path(v), std::ios::binary | std::ios::trunc};
#ifdef _WIN32
        out << GetCurrentProcessId();
#else
        out << getpid();
#endif
    } else if (arg == "cmdline") {
#ifdef _WIN32
        std::string line = utf8(GetCommandLineW());
#else
        std::string line;
        for (int i = 0; i < argc; ++i) line += (i ? " " : "") + std::string(argv[i]);
#endif
        write_bytes(stdout, line.data(), line.size());
    } else if (arg == "cwd") {
        std::error_code ec;
        auto cwd = file_text(std::filesystem::current_path(ec));
        write_bytes(stdout, cwd.data(), cwd.size());
    } else if (starts(arg, "stdinto:", v)) {
        std::ofstream out{file_path(v), std::ios::binary | std::ios::trunc};
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) out.write(buffer, static_cast<std::streamsize>(n));
    } else if (starts(arg, "waitfor:", v)) {
        std::error_code ec;
        while (!std::filesystem::exists(file_path(v), ec))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (arg == "daemon") {
#ifndef _WIN32
        // Like a clipboard tool serving its selection: the copy keeps the streams.
        if (fork() > 0) _exit(0);
#endif
    } else if (arg == "stdin") {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) write_bytes(stdout, buffer, n);
    } else {
        return false;
    }
    return true;
}

// An environment variable as UTF-8; empty when unset.
std::string variable(const std::string& name) {
#ifdef _WIN32
    std::wstring wide_name = file_path(name).native();
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) return std::string();
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), n));
    return utf8(value.c_str());
#else
    const char* value = std::getenv(name.c_str());
    return value ? value : std::string();
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Bytes pass unchanged (no CR before LF), and the arguments are read as
    // UTF-16 rather than through the ANSI code page.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int wide_count = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &wide_count);
    std::vector<std::string> utf8_args;
    std::vector<char*> utf8_argv;
    if (wide_args) {
        for (int i = 0; i < wide_count; ++i) utf8_args.push_back(utf8(wide_args[i]));
        for (auto& arg : utf8_args) utf8_argv.push_back(arg.data());
        utf8_argv.push_back(nullptr);
        argc = wide_count;
        argv = utf8_argv.data();
    }
#endif
    bool any = false;
    for (int i = 1; i < argc; ++i) any = step(argv[i], argc, argv) || any;
    if (!any) {
        std::string record_file = variable("FAKE_TOOL_RECORD");
        if (!record_file.empty()) record(record_file, argc, argv);
        std::string steps;
        for (int i = 1; i < argc && steps.empty(); ++i) {
            std::string_view arg = argv[i];
            while (!arg.empty() && arg.front() == '-') arg.remove_prefix(1);
            if (!arg.empty()) steps = variable("FAKE_TOOL_STEPS_" + std::string(arg));
        }
        if (steps.empty()) steps = variable("FAKE_TOOL_STEPS");
        if (!steps.empty()) {
            std::string_view rest = steps;
            while (!rest.empty()) {
                auto bar = rest.find('|');
                step(rest.substr(0, bar), argc, argv);
                if (bar == std::string_view::npos) break;
                rest.remove_prefix(bar + 1);
            }
        }
    }
    return 0;
}
