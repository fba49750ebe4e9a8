/*
 * Checks the address, starts xdg-open on it and leaves the child to a detached thread.
 */
#include <thread>

#include "platform/open_link.hpp"

namespace platform {

ProcessSpec link_opener_command(const std::string& url) {
    ProcessSpec spec;
    spec.program = "xdg-open";
    spec.outlives_program = true;
    spec.args = {url};
    spec.stdin_mode = Stdio::Null;
    return spec;
}

Status<OsError> open_link(const std::string& url) {
    // xdg-open would open files and other schemes as well, so they are refused before anything
    // starts.
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        return Err(OsError::layer("not a web address: " + url));
    auto child = Child::spawn(link_opener_command(url));
    if (!child) return Err(std::move(child).error());
    // An ended child stays a zombie until someone waits for it; the thread does that without
    // holding up the caller.
    std::thread([child = std::move(child).value()]() mutable { (void)child.wait(); }).detach();
    return Ok{};
}

}  // namespace platform
