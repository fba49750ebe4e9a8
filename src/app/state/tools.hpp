// The FFmpeg check as the state holds it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "engine/media/tools.hpp"

namespace app {

// A message of the tool-check thread: first the check, then the GPU results.
struct ToolProbe {
    struct Tools {
        ToolCheck check;
    };
    struct Hardware {
        std::vector<std::pair<std::string, HwSupport>> results;
    };
    std::variant<Tools, Hardware> message;
};

struct Tools {
    std::optional<ToolCheck> tool_check;  // none until the first check answers
    std::optional<channel::Receiver<ToolProbe>> tool_rx;  // present while a check runs
};

}  // namespace app
