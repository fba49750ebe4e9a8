// The operating system's error codes as text.
#pragma once

#include <string>
#include <utility>

namespace platform {

// An operating-system error: "message (os error N)"; code 0 marks an error of
// this layer itself, shown as its message alone.
struct OsError {
    int code = 0;
    std::string message;
    std::string text() const;
    static OsError last();            // errno / GetLastError of the calling thread
    static OsError from_code(int code);
    static OsError layer(std::string message) { return {0, std::move(message)}; }
};

}  // namespace platform
