#include "app/ops/regenerate.hpp"

namespace app::ops {

void regenerate_command(VideoEditorApp&) {}

}  // namespace app::ops
