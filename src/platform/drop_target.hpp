// Files dragged over a window and dropped on it, through the system's own
// drag and drop. SDL reports drops but never the hover; on Windows the window
// registers a drop target of its own, which reports both. Elsewhere there is
// none, and the drops keep coming through SDL.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the drags over one window have reported so far. Thread-safe; `wake`
// runs after every change, outside the lock.
class DropInbox {
public:
    explicit DropInbox(std::function<void()> wake = {});

    // Files are dragged over the window; `first` is the first entry's path (UTF-8).
    void hover(std::string first);
    // The drag left the window or was given up.
    void leave();
    // Files were dropped: the hover ends and they wait for `take_dropped`.
    void drop(std::vector<std::filesystem::path> files);

    std::optional<std::string> hovered() const;
    // The entries of every drop since the previous call, in order.
    std::vector<std::filesystem::path> take_dropped();

private:
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::optional<std::string> hovered_;
    std::vector<std::filesystem::path> dropped_;
};

// The drop target registered on one window, for the life of the object.
class DropTarget {
public:
    // Registers the window whose system handle is `window` (an HWND), on the
    // thread that owns the window. None where the system has no such target,
    // for a null handle, or when the registration fails: then the drops come
    // through SDL as before.
    static std::unique_ptr<DropTarget> attach(void* window, std::function<void()> wake);
    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    std::optional<std::string> hovered() const { return inbox_->hovered(); }
    std::vector<std::filesystem::path> take_dropped() { return inbox_->take_dropped(); }

private:
    DropTarget(void* window, std::shared_ptr<DropInbox> inbox) : window_(window), inbox_(std::move(inbox)) {}
    void* window_;
    std::shared_ptr<DropInbox> inbox_;
};

}  // namespace platform
