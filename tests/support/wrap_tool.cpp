// Stands in front of a real program: notes each run, then becomes that
// program (exec), so a kill reaches the real one.
//   WRAP_PROGRAM   the program to run with the same arguments
//   WRAP_LOG       a file that gets one line per run: the arguments, split by spaces
//   WRAP_LOCK      a file locked for the life of the run; when another run
//                  holds it, a line is appended to WRAP_OVERLAPS
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
int main() { return 1; }
#else
namespace {

void append_line(const char* file, const std::string& line) {
    if (!file) return;
    int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());  // one write: lines of parallel runs never mix
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = std::getenv("WRAP_PROGRAM");
    if (!program) return 2;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    append_line(std::getenv("WRAP_LOG"), line);
    if (const char* lock = std::getenv("WRAP_LOCK")) {
        // Not close-on-exec: the real program holds the lock until it ends.
        int fd = ::open(lock, O_RDWR | O_CREAT, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) append_line(std::getenv("WRAP_OVERLAPS"), line);
    }
    argv[0] = const_cast<char*>(program);
    ::execv(program, argv);
    return 127;
}
#endif
