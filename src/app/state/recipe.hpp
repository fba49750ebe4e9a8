// A snapshot of everything a batch of exports is rebuilt from. Its fields
// arrive with reopening queued batches; the state only holds it by pointer.
#pragma once

namespace app {

struct Recipe;

}  // namespace app
