// Opening a web address in the default browser.
#pragma once

#include <string>

#include "base/result.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform {

// Starts the browser on the address; does not wait for it. Only http and
// https addresses are opened.
Status<OsError> open_link(const std::string& url);

// xdg-open with the address elsewhere than Windows (which uses ShellExecuteW).
ProcessSpec link_opener_command(const std::string& url);

}  // namespace platform
