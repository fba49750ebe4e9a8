/*
 * Holds the hovered path and the dropped files under one mutex until a reader asks for them. Each
 * change closes its lock scope before calling wake_.
 */
#include "platform/drop_target.hpp"

#include <utility>

namespace platform {

DropInbox::DropInbox(std::function<void()> wake) : wake_(std::move(wake)) {}

void DropInbox::hover(std::string first) {
    {
        std::lock_guard lock(mutex_);
        hovered_ = std::move(first);
    }
    // A callback that reads the inbox at once would deadlock if the mutex were still held.
    if (wake_) wake_();
}

void DropInbox::leave() {
    {
        std::lock_guard lock(mutex_);
        hovered_.reset();
    }
    if (wake_) wake_();
}

void DropInbox::drop(std::vector<std::filesystem::path> files) {
    {
        std::lock_guard lock(mutex_);
        hovered_.reset();
        for (auto& file : files) dropped_.push_back(std::move(file));
    }
    if (wake_) wake_();
}

std::optional<std::string> DropInbox::hovered() const {
    std::lock_guard lock(mutex_);
    return hovered_;
}

std::vector<std::filesystem::path> DropInbox::take_dropped() {
    std::lock_guard lock(mutex_);
    // Leaves an empty list behind, so each file is handed out once.
    return std::exchange(dropped_, {});
}

}  // namespace platform
