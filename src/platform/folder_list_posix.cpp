/*
 * Collects a folder's entries through std::filesystem, taking its failures as error codes; one
 * part-way discards what was gathered.
 */
#include "platform/folder_list.hpp"

#include <system_error>

namespace platform {

Result<std::vector<FolderEntry>, OsError> list_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return Err(OsError::from_code(ec.value()));
    std::vector<FolderEntry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return Err(OsError::from_code(ec.value()));
        std::error_code kind_ec;
        // symlink_status does not follow links, so a link to a folder counts as a link only. An
        // entry whose type cannot be read stays in the list with both flags false.
        const auto kind = it->symlink_status(kind_ec).type();
        entries.push_back({it->path().filename(), !kind_ec && kind == std::filesystem::file_type::directory,
                           !kind_ec && kind == std::filesystem::file_type::symlink});
    }
    // A failed increment makes the iterator equal to the end one, so the loop stops and the error
    // has to be picked up here.
    if (ec) return Err(OsError::from_code(ec.value()));
    return entries;
}

}  // namespace platform
