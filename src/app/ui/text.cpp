/*
 * Makes outside text fit one row by handing it to `text::escape_controls`.
 */
#include "app/ui/text.hpp"

#include "base/text.hpp"

namespace app::ui {

std::string one_line(std::string_view text) { return text::escape_controls(text); }

}  // namespace app::ui
