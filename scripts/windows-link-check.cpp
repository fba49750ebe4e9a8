// Links the Windows build of the platform layer and the engine's media units
// on it, so that a missing Windows definition fails the check. Never run.
#include <chrono>

#include "engine/media/clipboard.hpp"
#include "engine/media/media.hpp"
#include "platform/clipboard.hpp"
#include "platform/command_limit.hpp"
#include "platform/data_folder.hpp"
#include "platform/error_box.hpp"
#include "platform/folder_list.hpp"
#include "platform/font_folders.hpp"
#include "platform/open_folder.hpp"
#include "platform/read_file.hpp"
#include "platform/sleep.hpp"

// The calls only have to compile and link, so the arguments are the simplest ones their signatures
// accept. A newly added platform function is checked here only once a call to it stands inside the
// condition.
int main(int argc, char**) {
    // The condition depends on a runtime value, so the compiler cannot discard the calls as
    // unreachable and the linker has to find a definition for each of them. A constant false here
    // could let them be removed, and the check would then prove nothing. An ordinary start with
    // few arguments goes straight to the return.
    if (argc > 100) {
        (void)media::run_tool(media::resolve_tool("ffmpeg", std::nullopt), "-version");
        (void)media::data_file("config.json");
        media::move_in_old_files();
        (void)media::open_folder(media::data_dir());
        (void)clipboard::put_file("x");
        (void)clipboard::copy_file("x", nullptr).result();
        platform::ProcessSpec spec;
        spec.program = "x";
        // Set before spawn, which receives the finished spec; take_stdin below asks for the pipe
        // this mode requests.
        spec.stdin_mode = platform::Stdio::Pipe;
        if (auto child = platform::Child::spawn(spec)) {
            auto in = child->take_stdin();
            (void)in.write_all("x", 1);
            (void)in.read_ready();
            (void)in.read_all();
            (void)child->try_wait();
            platform::kill_and_wait(*child);
        }
        (void)platform::processor_count();
        (void)platform::windows_folder();
        (void)platform::is_unicode_path("x");
        (void)platform::font_folders();
        (void)platform::read_whole_file("x", platform::max_settings_bytes);
        (void)platform::read_file_start("x", 16);
        (void)platform::command_too_long("x", {"-i", "y"});
        (void)platform::put_file_on_clipboard("x");
        (void)platform::data_folder();
        (void)platform::OsError::last().text();
        platform::sleep_until_precisely(std::chrono::steady_clock::now());
        platform::show_error_box("x", "y");
        (void)platform::list_folder("x");
    }
    return 0;
}
