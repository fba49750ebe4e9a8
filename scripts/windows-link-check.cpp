// Links the Windows build of the platform layer and the modules on it, so
// that a missing Windows definition fails the check. Never run.
#include "engine/media/clipboard.hpp"
#include "engine/media/media.hpp"

int main(int argc, char**) {
    if (argc > 100) {
        (void)media::run_tool(media::resolve_tool("ffmpeg", std::nullopt), "-version");
        (void)media::data_file("config.json");
        media::move_in_old_files();
        (void)media::open_folder(media::data_dir());
        (void)clipboard::put_file("x");
        (void)clipboard::copy_file("x", nullptr).result();
        platform::ProcessSpec spec;
        spec.program = "x";
        spec.stdin_mode = platform::Stdio::Pipe;
        if (auto child = platform::Child::spawn(spec)) {
            auto in = child->take_stdin();
            (void)in.write_all("x", 1);
            (void)in.read_ready();
            (void)child->try_wait();
            platform::kill_and_wait(*child);
        }
        (void)platform::processor_count();
    }
    return 0;
}
