// Before windows.h, whose macros of the same names would replace our constants.
#include "platform/process.hpp"

#include "platform/long_path_windows.hpp"
#include "platform/process_windows.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::wstring widen(std::string_view text) { return path_from_utf8(text).native(); }

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t as_int(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

bool is_file(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(win32_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::filesystem::path> system_folder(UINT (*get)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH + 1];
    UINT n = get(buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return std::nullopt;
    return std::filesystem::path(std::wstring(buffer, n));
}

// One argument by the CommandLineToArgvW rules: backslashes are literal
// except before a quote, where each one is doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(2 * backslashes + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');  // before the closing quote
    line += L'"';
}

std::wstring upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The inherited environment with the additions, as a sorted Unicode block.
std::vector<wchar_t> environment_block(const std::vector<std::pair<std::string, std::string>>& added) {
    std::map<std::wstring, std::wstring> vars;  // by upper-case name: entry
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* e = strings; *e; e += wcslen(e) + 1) {
            std::wstring entry = e;
            // Entries like "=C:=C:\x" keep their leading "=" as part of the name.
            auto eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            vars[upper(entry.substr(0, eq))] = entry;
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : added) {
        std::wstring wide_name = widen(name);
        vars[upper(wide_name)] = wide_name + L"=" + widen(value);
    }
    std::vector<wchar_t> block;
    for (const auto& [key, entry] : vars) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    if (block.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Handles closed when dropped unless released.
struct HandleGuard {
    std::vector<HANDLE> handles;
    ~HandleGuard() {
        for (HANDLE h : handles)
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    HANDLE keep(HANDLE h) {
        handles.push_back(h);
        return h;
    }
    void release(HANDLE h) { std::erase(handles, h); }
};

// The job every child's own job sits in. It is never closed: when the
// program ends, however it ends, the system closes the last handle and
// kills every process in it.
HANDLE all_children_job() {
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created) return HANDLE{nullptr};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            return HANDLE{nullptr};
        }
        return created;
    }();
    return job;
}

std::atomic<HANDLE> all_children{nullptr};  // for the crash handler, once made

// A child is created suspended and joins its job before it runs. Should the
// program end in between, the suspended child would outlive it, never run,
// and hold whatever it inherited (a parent's output pipe) for ever. So the
// end waits for spawns under way, and refuses new ones.
std::atomic<int> spawns_under_way{0};
std::atomic<bool> program_ending{false};

void settle_spawns() noexcept {
    program_ending.store(true);
    // Bounded: a crash inside a spawn never finishes it.
    for (int i = 0; i < 200 && spawns_under_way.load() > 0; ++i) Sleep(10);
}

// Counts one spawn under way, unless the program is ending.
struct SpawnUnderWay {
    bool refused;
    SpawnUnderWay() {
        static const bool at_exit = std::atexit([] { settle_spawns(); }) == 0;
        (void)at_exit;
        spawns_under_way.fetch_add(1);
        refused = program_ending.load();
    }
    ~SpawnUnderWay() { spawns_under_way.fetch_sub(1); }
};

// Puts a suspended process into a job of its own nested in the program's
// job; the job's handle, or null when the system refused (the child then
// runs as a single process).
HANDLE tree_job_for(HANDLE process) {
    HANDLE outer = all_children_job();
    if (!outer) return nullptr;
    all_children.store(outer);
    // Joining the outer job first makes the empty inner job nest inside it.
    if (!AssignProcessToJobObject(outer, process)) return nullptr;
    HANDLE inner = CreateJobObjectW(nullptr, nullptr);
    if (!inner) return nullptr;
    if (!AssignProcessToJobObject(inner, process)) {
        CloseHandle(inner);
        return nullptr;
    }
    return inner;
}

}  // namespace

void kill_all_children() noexcept {
    settle_spawns();
    if (HANDLE job = all_children.load()) TerminateJobObject(job, 1);
}

std::wstring command_line(const std::wstring& application, const std::vector<std::string>& args, bool verbatim) {
    std::wstring line;
    append_quoted(line, application);
    for (const auto& arg : args) {
        line += L' ';
        if (verbatim)
            line += widen(arg);
        else
            append_quoted(line, widen(arg));
    }
    return line;
}

std::ptrdiff_t Pipe::read(char* buffer, std::size_t size) {
    if (handle_ == -1) return -1;
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    if (!ReadFile(as_handle(handle_), buffer, chunk, &n, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<std::ptrdiff_t>(n);
}

std::string Pipe::read_ready() {
    std::string out;
    if (handle_ == -1) return out;
    while (true) {
        DWORD available = 0;
        if (!PeekNamedPipe(as_handle(handle_), nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
        std::string chunk(available, '\0');
        std::ptrdiff_t n = read(chunk.data(), chunk.size());
        if (n <= 0) break;
        out.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return out;
}

bool Pipe::write_all(const char* data, std::size_t size) {
    if (handle_ == -1) return false;
    while (size > 0) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        if (!WriteFile(as_handle(handle_), data, chunk, &n, nullptr) || n == 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

void Pipe::close() {
    if (handle_ != -1) CloseHandle(as_handle(std::exchange(handle_, -1)));
}

std::optional<std::filesystem::path> program_in(const std::filesystem::path& folder, std::string_view name) {
    std::filesystem::path file = path_from_utf8(name);
    if (!file.has_extension()) file += L".exe";
    if (!is_file(folder / file)) return std::nullopt;
    return folder / file;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::filesystem::path given = path_from_utf8(name);
    // A path (not a bare name) is used as given.
    if (name.find_first_of("/\\:") != std::string::npos) return given;
    if (!given.has_extension()) given += L".exe";

    std::vector<std::filesystem::path> folders;
    if (auto exe = executable_path(); exe && exe->has_parent_path()) folders.push_back(exe->parent_path());
    if (auto system = system_folder(GetSystemDirectoryW)) folders.push_back(*system);
    if (auto windows = windows_folder()) folders.push_back(*windows);
    for (const auto& folder : folders)
        if (is_file(folder / given)) return folder / given;

    std::wstring path;
    if (DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0); n > 0) {
        path.resize(n);
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    }
    std::wstring_view rest = path;
    while (true) {
        auto semicolon = rest.find(L';');
        std::wstring entry(rest.substr(0, semicolon));
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
        // Empty and relative entries would search the working folder.
        std::filesystem::path folder(entry);
        if (!entry.empty() && folder.is_absolute() && is_file(folder / given)) return folder / given;
        if (semicolon == std::wstring_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return std::nullopt;
}

Result<Child, OsError> Child::spawn(const ProcessSpec& spec) {
    SpawnUnderWay under_way;
    if (under_way.refused) return Err(OsError::layer("the program is ending"));
    auto program = find_program(spec.program);
    if (!program) return Err(OsError::layer("program not found"));

    HandleGuard guard;
    HANDLE parent_ends[3] = {nullptr, nullptr, nullptr};
    HANDLE child_ends[3] = {nullptr, nullptr, nullptr};
    const Stdio modes[3] = {spec.stdin_mode, spec.stdout_mode, spec.stderr_mode};
    const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        Stdio mode = modes[i];
        if (mode == Stdio::Inherit) {
            HANDLE own = GetStdHandle(std_ids[i]);
            HANDLE copy = nullptr;
            // A copy that may be inherited; a program without the stream gets the null device.
            if (own && own != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
                child_ends[i] = guard.keep(copy);
                continue;
            }
            mode = Stdio::Null;
        }
        if (mode == Stdio::Null) {
            SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            HANDLE null = CreateFileW(L"NUL", i == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, OPEN_EXISTING, 0, nullptr);
            if (null == INVALID_HANDLE_VALUE) return Err(OsError::last());
            child_ends[i] = guard.keep(null);
        } else {
            HANDLE read_end = nullptr, write_end = nullptr;
            if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return Err(OsError::last());
            guard.keep(read_end);
            guard.keep(write_end);
            // Only the child's end may be inherited, and only by the child named in the handle list.
            HANDLE child_end = i == 0 ? read_end : write_end;
            parent_ends[i] = i == 0 ? write_end : read_end;
            if (!SetHandleInformation(child_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return Err(OsError::last());
            child_ends[i] = child_end;
        }
    }

    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_memory(list_size);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) return Err(OsError::last());
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { DeleteProcThreadAttributeList(list); }
    } list_guard{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, child_ends, sizeof child_ends, nullptr,
                                   nullptr))
        return Err(OsError::last());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_ends[0];
    startup.StartupInfo.hStdOutput = child_ends[1];
    startup.StartupInfo.hStdError = child_ends[2];
    startup.lpAttributeList = list;

    std::wstring application = program->native();
    const std::wstring line = command_line(application, spec.args, spec.verbatim_args);
    std::vector<wchar_t> command_buffer(line.begin(), line.end());
    command_buffer.push_back(L'\0');

    std::vector<wchar_t> environment;
    if (!spec.env_add.empty()) environment = environment_block(spec.env_add);

    // Suspended until it is in its job, so that nothing it starts escapes.
    DWORD flags = spec.creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), command_buffer.data(), nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup.StartupInfo, &info))
        return Err(OsError::last());
    HANDLE job = spec.outlives_program ? nullptr : tree_job_for(info.hProcess);
    if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
        OsError error = OsError::last();
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        if (job) CloseHandle(job);
        return Err(error);
    }
    CloseHandle(info.hThread);

    Child child;
    child.id_ = info.dwProcessId;
    child.handle_ = as_int(info.hProcess);
    if (job) child.job_ = as_int(job);
    if (parent_ends[0]) {
        guard.release(parent_ends[0]);
        child.stdin_ = Pipe(as_int(parent_ends[0]));
    }
    if (parent_ends[1]) {
        guard.release(parent_ends[1]);
        child.stdout_ = Pipe(as_int(parent_ends[1]));
    }
    if (parent_ends[2]) {
        guard.release(parent_ends[2]);
        child.stderr_ = Pipe(as_int(parent_ends[2]));
    }
    return child;  // the guard closes the child's ends here
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(as_handle(handle_));
        if (job_ != -1) CloseHandle(as_handle(job_));
        id_ = std::exchange(other.id_, -1);
        handle_ = std::exchange(other.handle_, -1);
        job_ = std::exchange(other.job_, -1);
        ended_ = std::exchange(other.ended_, std::nullopt);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Child::~Child() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
    // Closing the tree's job leaves its processes running: it has no kill-on-close limit.
    if (job_ != -1) CloseHandle(as_handle(job_));
}

bool Child::valid() const { return handle_ != -1; }

namespace {
Result<ExitStatus, OsError> exit_status(HANDLE process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return Err(OsError::last());
    ExitStatus status;
    status.exited = true;
    status.code = static_cast<int>(code);
    return status;
}
}  // namespace

Result<std::optional<ExitStatus>, OsError> Child::try_wait() {
    if (ended_) return std::optional<ExitStatus>(ended_);
    if (!valid()) return Err(OsError::from_code(ERROR_INVALID_HANDLE));
    DWORD r = WaitForSingleObject(as_handle(handle_), 0);
    if (r == WAIT_TIMEOUT) return std::optional<ExitStatus>();
    if (r != WAIT_OBJECT_0) return Err(OsError::last());
    auto status = exit_status(as_handle(handle_));
    if (!status) return Err(status.error());
    ended_ = *status;
    return std::optional<ExitStatus>(ended_);
}

Result<ExitStatus, OsError> Child::wait() {
    if (ended_) return *ended_;
    if (!valid()) return Err(OsError::from_code(ERROR_INVALID_HANDLE));
    if (WaitForSingleObject(as_handle(handle_), INFINITE) != WAIT_OBJECT_0) return Err(OsError::last());
    auto status = exit_status(as_handle(handle_));
    if (!status) return Err(status.error());
    ended_ = *status;
    return *ended_;
}

Status<OsError> Child::kill() {
    if (!valid()) return Err(OsError::from_code(ERROR_INVALID_HANDLE));
    // The job holds what the child started, even after the child ended.
    if (job_ != -1 && TerminateJobObject(as_handle(job_), 1)) return Ok{};
    if (ended_) return Ok{};
    if (!TerminateProcess(as_handle(handle_), 1)) {
        OsError error = OsError::last();
        // Ending an already ended process is refused; that is no error here.
        if (WaitForSingleObject(as_handle(handle_), 0) == WAIT_OBJECT_0) return Ok{};
        return Err(error);
    }
    return Ok{};
}

}  // namespace platform
