/*
 * Turns names into indexes and back; a miss either way yields the default entry, so default_index
 * must lie inside names.
 */
#include "app/state/choices.hpp"

namespace app {

std::size_t NameList::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return default_index;
}

std::string_view NameList::name_at(std::size_t index) const {
    return index < names.size() ? names[index] : names[default_index];
}

}  // namespace app
