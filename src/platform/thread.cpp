/*
 * Starts worker threads with a wrapper around their body: it prepares crash reporting, sets the
 * name, then runs the body and reports what it throws.
 */
#include "platform/thread.hpp"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "platform/crash.hpp"

namespace platform {

namespace {

// What the failure says, in the words of the exception.
std::string describe_current_exception() {
    // The bare rethrow needs an exception being handled: called outside a catch block it would end
    // the program.
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    } catch (...) {
        return "exception of an unknown type";
    }
}

}  // namespace

std::thread spawn(std::string name, std::function<void()> body) {
    try {
        return std::thread([name = std::move(name), body = std::move(body)] {
            crash::prepare_thread();
            if (!name.empty()) set_current_thread_name(name);
            try {
                body();
            } catch (...) {
                crash::report(describe_current_exception());
            }
        });
    } catch (const std::system_error& e) {
        // Only a failure to start the thread arrives here; the body's exceptions are thrown on the
        // other thread.
        throw std::runtime_error(std::string("failed to spawn thread: ") + e.what());
    }
}

}  // namespace platform
