// Putting a file on the system clipboard as a file, on a background thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "engine/ports/gui_context.hpp"

namespace clipboard {

// Success, or a ready-to-show error text.
using Outcome = Status<std::string>;

// The handle of one background copy. Dropping it does not stop the copy.
struct Copy {
    struct Slot {
        std::mutex mutex;
        std::optional<Outcome> outcome;
    };

    std::filesystem::path path;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<Slot> slot;

    // None while the copy runs; then its outcome, the same on every call.
    std::optional<Outcome> result() const;
};

// Starts the copy on a detached thread, which asks for a repaint when done.
Copy copy_file(const std::filesystem::path& path, ports::ContextHandle context);

// Blocks until the clipboard program has ended.
Outcome put_file(const std::filesystem::path& path);

}  // namespace clipboard
