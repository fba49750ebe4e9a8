/*
 * Shows the common item dialog through COM and returns the picked path. Both public functions go
 * through run_dialog, which sets up COM on the calling thread, fills in the dialog, shows it and
 * reads the result.
 */
#include "platform/windows.hpp"

#include <shobjidl.h>

#include "platform/dialog.hpp"
#include "platform/path.hpp"

namespace platform {

namespace {

std::wstring wide(const std::string& text) { return path_from_utf8(text).wstring(); }

// Owns one COM reference and gives it up at the end of the scope. Don't copy it: each copy would
// release the same reference.
template <class T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

// Runs the common item dialog; folders only when `folders` is set.
DialogAnswer run_dialog(std::span<const FileFilter> filters, std::string_view title, bool folders) {
    DialogAnswer answer;
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // S_FALSE (COM was already set up) counts as success and needs its own CoUninitialize; a
    // failed call must not be balanced.
    const bool uninit = SUCCEEDED(init);
    {
        // The enclosing block ends before CoUninitialize, so the interfaces are released while COM
        // is still up.
        Released<IFileOpenDialog> dialog;
        if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p)))) {
            answer.failure = "The file dialog couldn't be opened.";
        } else {
            std::vector<std::wstring> names, specs;
            for (const FileFilter& filter : filters) {
                names.push_back(wide(filter.name));
                std::string spec;
                // "*.mp4" and "*.mkv" are joined as "*.mp4;*.mkv".
                for (const std::string& pattern : filter.patterns) spec += (spec.empty() ? "" : ";") + pattern;
                specs.push_back(wide(spec));
            }
            std::vector<COMDLG_FILTERSPEC> table;
            // The table borrows pointers into both vectors, so it is filled only once they have
            // stopped growing.
            for (std::size_t i = 0; i < names.size(); ++i) table.push_back({names[i].c_str(), specs[i].c_str()});
            if (!table.empty()) dialog.p->SetFileTypes(static_cast<UINT>(table.size()), table.data());
            if (!title.empty()) dialog.p->SetTitle(wide(std::string(title)).c_str());
            FILEOPENDIALOGOPTIONS options = 0;
            dialog.p->GetOptions(&options);
            // Limits the choice to items with a file system path, which SIGDN_FILESYSPATH below
            // needs.
            options |= FOS_FORCEFILESYSTEM;
            if (folders) options |= FOS_PICKFOLDERS;
            dialog.p->SetOptions(options);
            // Cancelling is a failed result too, and leaves the answer empty.
            if (SUCCEEDED(dialog.p->Show(nullptr))) {
                Released<IShellItem> item;
                if (SUCCEEDED(dialog.p->GetResult(&item.p))) {
                    PWSTR name = nullptr;
                    if (SUCCEEDED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name) {
                        answer.chosen = std::filesystem::path(name);
                        CoTaskMemFree(name);
                    }
                }
            }
        }
    }
    if (uninit) CoUninitialize();
    return answer;
}

}  // namespace

DialogAnswer choose_file(std::span<const FileFilter> filters, std::string_view title) {
    return run_dialog(filters, title, false);
}

DialogAnswer choose_folder() { return run_dialog({}, {}, true); }

}  // namespace platform
