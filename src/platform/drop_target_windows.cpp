/*
 * Registers an OLE drop target on a window and turns its callbacks into DropInbox reports. attach
 * creates the inbox, which the DropTarget and the COM object share. OLE then calls DragEnter,
 * DragOver and finally DragLeave or Drop; accepting_ carries the verdict from one call to the
 * next, so that only a reported hover is ended.
 */
#include "platform/drop_target_windows.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <shellapi.h>

#include "platform/path.hpp"

namespace platform {

namespace {

// The entries of a file list; none when the data holds no file list.
std::optional<std::vector<std::filesystem::path>> files_of(IDataObject* data) {
    if (!data) return std::nullopt;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK) return std::nullopt;
    std::optional<std::vector<std::filesystem::path>> files;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        // DragQueryFileW locks the handle itself.
        HDROP drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of entries instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        files.emplace();
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) continue;  // an empty name is no entry
            // The length leaves out the terminator, which the call writes too: "C:\a.mp4" needs 9
            // characters, and the resize brings the name back to 8.
            std::wstring name(length + 1, L'\0');
            name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
            files->emplace_back(std::move(name));
        }
    }
    // A successful GetData makes us the owner of the medium, whether or not it held a file list.
    ReleaseStgMedium(&medium);
    return files;
}

// Lives on the heap and deletes itself when the last reference goes, so it must never be a local
// or be deleted directly.
class FileDropTarget final : public IDropTarget {
public:
    explicit FileDropTarget(std::shared_ptr<DropInbox> inbox) : inbox_(std::move(inbox)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local, since the members are gone after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        // If an earlier hover is still open and this drag is refused, the hover is ended below.
        const bool was_accepting = std::exchange(accepting_, false);
        if (!effect) return E_INVALIDARG;
        auto files = files_of(data);
        // Only a copy opens a file: a source that offers no copy is refused.
        accepting_ = files && !files->empty() && (*effect & DROPEFFECT_COPY);
        if (accepting_)
            inbox_->hover(path_to_utf8(files->front()));
        else if (was_accepting)
            inbox_->leave();
        *effect = accepting_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

    // OLE passes no data object here, so the verdict of DragEnter stands; the allowed effects are
    // checked again because they come with each call.
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        *effect = accepting_ && (*effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DragLeave() override {
        // A refused drag reported no hover, so its leaving wakes nobody.
        if (std::exchange(accepting_, false)) inbox_->leave();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        const bool was_accepting = std::exchange(accepting_, false);
        // A null effect gives no files, which also keeps the next line from dereferencing it.
        auto files = effect ? files_of(data) : std::nullopt;
        const bool take = files && !files->empty() && (*effect & DROPEFFECT_COPY);
        // drop() ends the hover itself; leave() is needed only when a hovering drag ends up
        // refused.
        if (take)
            inbox_->drop(std::move(*files));
        else if (was_accepting)
            inbox_->leave();
        if (!effect) return E_INVALIDARG;
        *effect = take ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

private:
    // Starts at 1: the creator owns the first reference and must release it.
    std::atomic<ULONG> references_{1};
    std::shared_ptr<DropInbox> inbox_;
    bool accepting_ = false;
};

}  // namespace

IDropTarget* new_drop_target(std::shared_ptr<DropInbox> inbox) { return new FileDropTarget(std::move(inbox)); }

std::unique_ptr<DropTarget> DropTarget::attach(void* window, std::function<void()> wake) {
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd) return nullptr;
    // Drag and drop needs OLE on the window's thread (S_FALSE: it already
    // was; each success is balanced by one OleUninitialize).
    if (FAILED(OleInitialize(nullptr))) return nullptr;
    // Shared, so the inbox stays valid for the COM object even if OLE still holds that after the
    // DropTarget is gone.
    auto inbox = std::make_shared<DropInbox>(std::move(wake));
    IDropTarget* target = new_drop_target(inbox);
    const HRESULT registered = RegisterDragDrop(hwnd, target);
    target->Release();  // the registration holds its own reference
    // After a failed registration the Release above was the last one and has already deleted the
    // target; only OLE remains to be closed.
    if (FAILED(registered)) {
        OleUninitialize();
        return nullptr;
    }
    return std::unique_ptr<DropTarget>(new DropTarget(window, std::move(inbox)));
}

DropTarget::~DropTarget() {
    // Revoking drops the registration's reference and has to come while OLE is still up. Destroy
    // the object on the thread that attached it, as OleInitialize counts per thread.
    RevokeDragDrop(static_cast<HWND>(window_));
    OleUninitialize();
}

}  // namespace platform
