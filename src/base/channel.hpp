// Channels between threads: a send fails once the receiver is gone, and an
// empty channel is told apart from a closed one (every sender dropped).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace channel {

template <class T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable space;  // bounded channels: a value was taken or the receiver left
    std::size_t capacity = 0;       // 0: unbounded
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
};

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<Shared<T>> shared) : shared_(std::move(shared)) {}
    Sender(const Sender& other) : shared_(other.shared_) {
        if (shared_) {
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { release(); }

    // False when the receiver is gone; the value is then dropped. On a
    // bounded channel it waits while the channel is full.
    bool send(T value) const {
        if (!shared_) return false;
        {
            std::unique_lock lock(shared_->mutex);
            if (shared_->capacity > 0)
                shared_->space.wait(lock, [&] {
                    return !shared_->receiver_alive || shared_->queue.size() < shared_->capacity;
                });
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return true;
    }

    bool receiver_alive() const {
        if (!shared_) return false;
        std::lock_guard lock(shared_->mutex);
        return shared_->receiver_alive;
    }

private:
    void release() {
        if (!shared_) return;
        bool last;
        {
            std::lock_guard lock(shared_->mutex);
            last = --shared_->senders == 0;
        }
        if (last) shared_->ready.notify_all();
        shared_.reset();
    }
    std::shared_ptr<Shared<T>> shared_;
};

enum class RecvState { Value, Empty, Closed };

template <class T>
struct Received {
    RecvState state;
    std::optional<T> value;
    bool has_value() const { return state == RecvState::Value; }
    bool closed() const { return state == RecvState::Closed; }
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    ~Receiver() { release(); }

    bool valid() const { return shared_ != nullptr; }

    Received<T> try_recv() {
        if (!shared_) return {RecvState::Closed, std::nullopt};
        std::lock_guard lock(shared_->mutex);
        return take_locked();
    }

    // Blocks until a value arrives; none once every sender is gone and the queue is empty.
    std::optional<T> recv() {
        if (!shared_) return std::nullopt;
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take_locked().value;
    }

    template <class Rep, class Period>
    Received<T> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
        if (!shared_) return {RecvState::Closed, std::nullopt};
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take_locked();
    }

private:
    Received<T> take_locked() {
        if (!shared_->queue.empty()) {
            // Filled in two steps: g++ 12 warns, wrongly, that the one-step
            // form may leave a nested optional's vector uninitialized.
            Received<T> r{RecvState::Value, std::nullopt};
            r.value.emplace(std::move(shared_->queue.front()));
            shared_->queue.pop_front();
            if (shared_->capacity > 0) shared_->space.notify_one();
            return r;
        }
        return {shared_->senders == 0 ? RecvState::Closed : RecvState::Empty, std::nullopt};
    }
    void release() {
        if (!shared_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            dropped.swap(shared_->queue);
        }
        shared_->space.notify_all();
        shared_.reset();
    }
    std::shared_ptr<Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make() {
    auto shared = std::make_shared<Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

// A channel that holds at most `capacity` values (at least 1); a send waits
// for room.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded(std::size_t capacity) {
    auto shared = std::make_shared<Shared<T>>();
    shared->capacity = capacity > 0 ? capacity : 1;
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace channel
