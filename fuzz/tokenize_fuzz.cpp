// The command reader on hand-edited text: any bytes split into arguments,
// and the one-line form of a command reads back to the same arguments.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ffmpeg/command.hpp"
#include "engine/preflight/tokenize.hpp"
#include "support/fuzz_support.hpp"

namespace {

std::string joined(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& a : arguments) out += "[" + a + "]";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view command = fuzz::as_text(data, size);
    const auto arguments = runner::tokenize(command);
    for (const auto& a : arguments)
        fuzz::require(a.find('"') == std::string::npos, "no argument keeps a double quote", a);

    const std::string flat = ffmpeg::flatten_command(command);
    const auto again = runner::tokenize(flat);
    fuzz::require(again == arguments, "the one-line form reads back to the same arguments",
                  joined(arguments) + "\n" + joined(again));
    return 0;
}
