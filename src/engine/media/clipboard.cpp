/*
 * Puts a file on the clipboard from a detached thread, which shares a mutex-guarded slot with the
 * returned handle. The thread holds its own reference to the slot, so it can finish after the
 * handle is gone.
 */
#include "engine/media/clipboard.hpp"

#include <exception>
#include <thread>

#include <fmt/format.h>

#include "platform/clipboard.hpp"

namespace clipboard {

namespace fs = std::filesystem;

std::optional<Outcome> Copy::result() const {
    if (!slot) return std::nullopt;
    std::lock_guard lock(slot->mutex);
    return slot->outcome;
}

Copy copy_file(const fs::path& path, ports::ContextHandle context) {
    auto slot = std::make_shared<Copy::Slot>();
    std::thread([path, slot, context = std::move(context)] {
        // This text remains when something not derived from std::exception is thrown.
        Outcome outcome = Err(std::string("couldn't copy the file"));
        try {
            outcome = put_file(path);
        } catch (const std::exception& e) {
            outcome = Err(fmt::format("couldn't copy the file: {}", e.what()));
        } catch (...) {
        }
        {
            // The outcome is stored before the repaint request, so the repaint finds it set.
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::move(outcome);
        }
        if (context) context->request_repaint();
    }).detach();
    return Copy{path, std::chrono::steady_clock::now(), std::move(slot)};
}

Outcome put_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return Err(std::string("the file is no longer there"));
    // Falls back from the link-free path to the absolute one, then to the path as given.
    fs::path full = fs::canonical(path, ec);
    if (ec) {
        full = fs::absolute(path, ec);
        if (ec) full = path;
    }
    return platform::put_file_on_clipboard(full);
}

}  // namespace clipboard
