// The window's drop target: called as OLE calls it, with a data object of our
// own holding a file list (CF_HDROP), and registered on a real window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drop_target.hpp"
#include "platform/drop_target_windows.hpp"
#include "platform/path.hpp"

#include <shlobj.h>

namespace {

namespace fs = std::filesystem;

// Drag effects are in-out values: the source offers a set of allowed effects and the target writes
// its answer over them. This is the widest offer the tests make, so a refusal under it must come
// from the data.
constexpr DWORD any_effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// What a file manager hands over: a file list of these names (UTF-8), or,
// without names, only plain text.
class FakeData final : public IDataObject {
public:
    // nullopt and an empty vector are different cases: nullopt offers text instead of a file list,
    // while an empty vector still offers CF_HDROP, with no names in it.
    explicit FakeData(std::optional<std::vector<std::string>> names) : names_(std::move(names)) {}

    // The pointer goes out without a counted reference, which works only because AddRef and
    // Release keep no count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *out = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The fixed non-zero count means no caller can bring about a delete, so each test must keep
    // the object in scope for as long as a target might use it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Builds a new block on each call, so one object can serve several drags. For the single name
    // C:\a.mp4 the text is 8 characters plus two terminators, 20 bytes, placed behind the 20-byte
    // DROPFILES header: 40 bytes in all.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        std::wstring bytes;
        std::size_t header = 0;
        if (names_) {
            // DROPFILES, then each wide name with its terminator, then one more.
            header = sizeof(DROPFILES);
            for (const auto& name : *names_) bytes += platform::path_from_utf8(name).native() + L'\0';
            if (names_->empty()) bytes += L'\0';  // an empty list is two terminators
            bytes += L'\0';
        } else {
            bytes = L"just some text";
            bytes += L'\0';
        }
        // The size is in bytes, hence the factor for wide characters. Zeroed memory leaves the
        // DROPFILES fields not set below, the drop point and its flag, at zero.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, header + bytes.size() * sizeof(wchar_t));
        if (!memory) return E_OUTOFMEMORY;
        auto* start = static_cast<char*>(GlobalLock(memory));
        if (names_) {
            auto* files = reinterpret_cast<DROPFILES*>(start);
            files->pFiles = sizeof(DROPFILES);
            files->fWide = TRUE;
        }
        // The names must begin exactly where pFiles says, and header equals that value for a file
        // list. For text it is 0, so the characters start the block.
        std::memcpy(start + header, bytes.data(), bytes.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no release object named, the block belongs to the receiver, which frees it through
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // tymed is a bit mask: a caller may accept several media at once, and global memory needs
        // only to be among them.
        if (!format || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        const CLIPFORMAT held = names_ ? CF_HDROP : CF_UNICODETEXT;
        return format->cfFormat == held ? S_OK : DV_E_FORMATETC;
    }
    // The output's device pointer is cleared even though the call fails, so the caller never reads
    // an unset pointer.
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::optional<std::vector<std::string>> names_;
};

// wakes is declared before the inbox because the inbox's callback increments it through this; the
// counter therefore also outlives the fixture's hold on the inbox.
struct Fixture {
    std::atomic<int> wakes{0};
    std::shared_ptr<platform::DropInbox> inbox = std::make_shared<platform::DropInbox>([this] { ++wakes; });
    IDropTarget* target = platform::new_drop_target(inbox);
    // A count of zero shows that the fixture held the last reference, so no call in the test left
    // one behind. Tests declare their FakeData before the fixture, which keeps the data alive
    // until after this release.
    ~Fixture() { EXPECT_EQ(target->Release(), 0u); }
};

std::vector<fs::path> paths(const std::vector<std::string>& names) {
    std::vector<fs::path> out;
    for (const auto& name : names) out.push_back(platform::path_from_utf8(name));
    return out;
}

TEST(DropTarget, HoverFollowsTheDragAndTheDropDeliversTheNames) {
    const std::vector<std::string> names = {"C:\\Clips\\Stra\u00dfe \U0001F3AC.mp4", "C:\\Clips\\second one.mov",
                                            "D:\\Ordner"};
    FakeData data(names);
    Fixture f;
    const POINTL at{40, 30};

    // Reset before each call, since the previous answer has overwritten it; otherwise the next
    // call would be offered only what the last one granted.
    DWORD effect = any_effect;
    ASSERT_EQ(f.target->DragEnter(&data, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    // Three names are dragged, but the hover shows just the first.
    EXPECT_EQ(f.inbox->hovered(), names[0]);
    EXPECT_EQ(f.wakes, 1);

    // DragOver gets no data object, so its answer has to rest on what DragEnter found.
    for (int i = 0; i < 3; ++i) {
        effect = any_effect;
        ASSERT_EQ(f.target->DragOver(MK_LBUTTON, POINTL{at.x + i, at.y}, &effect), S_OK);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    }
    EXPECT_EQ(f.inbox->hovered(), names[0]);
    EXPECT_EQ(f.wakes, 1) << "moving over the window wakes nothing";

    ASSERT_EQ(f.target->DragLeave(), S_OK);
    EXPECT_FALSE(f.inbox->hovered());
    EXPECT_EQ(f.wakes, 2);
    EXPECT_TRUE(f.inbox->take_dropped().empty()) << "leaving drops nothing";

    effect = any_effect;
    ASSERT_EQ(f.target->DragEnter(&data, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(f.inbox->hovered(), names[0]);
    effect = any_effect;
    ASSERT_EQ(f.target->Drop(&data, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_FALSE(f.inbox->hovered());
    // Enter, leave, enter and drop make four: the drop wakes once, though it both ends the hover
    // and delivers the names.
    EXPECT_EQ(f.wakes, 4);
    EXPECT_EQ(f.inbox->take_dropped(), paths(names));
    EXPECT_TRUE(f.inbox->take_dropped().empty()) << "a drop is handed over once";
}

TEST(DropTarget, WhatIsNoFileListOrCannotBeCopiedIsRefused) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> names;
        DWORD offered;
    };
    const std::vector<Case> cases = {
        {"text without a file list", std::nullopt, any_effect},
        {"an empty file list", std::vector<std::string>{}, any_effect},
        {"a file list the source only moves", std::vector<std::string>{"C:\\a.mp4"}, DROPEFFECT_MOVE},
    };
    for (const auto& c : cases) {
        FakeData data(c.names);
        Fixture f;
        DWORD effect = c.offered;
        // A refusal is still S_OK; it is told through the effect, not the result code.
        ASSERT_EQ(f.target->DragEnter(&data, MK_LBUTTON, POINTL{1, 1}, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << c.what;
        EXPECT_FALSE(f.inbox->hovered()) << c.what;
        effect = c.offered;
        ASSERT_EQ(f.target->DragOver(MK_LBUTTON, POINTL{2, 2}, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << c.what;
        effect = c.offered;
        // Called despite the refusal, so Drop must itself deliver nothing and answer with no
        // effect.
        ASSERT_EQ(f.target->Drop(&data, 0, POINTL{2, 2}, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << c.what;
        EXPECT_TRUE(f.inbox->take_dropped().empty()) << c.what;
        EXPECT_EQ(f.wakes, 0) << c.what;
    }
}

TEST(DropTarget, ADragOfFilesAfterOneOfTextHovers) {
    // A refused drag leaves nothing behind that the next one would inherit.
    FakeData text(std::nullopt), files(std::vector<std::string>{"C:\\b.mkv"});
    Fixture f;
    DWORD effect = any_effect;
    // Both drags go through the same target and inbox, which is what lets state from the first
    // reach the second.
    f.target->DragEnter(&text, 0, POINTL{}, &effect);
    f.target->DragLeave();
    EXPECT_EQ(f.wakes, 0);
    effect = any_effect;
    f.target->DragEnter(&files, 0, POINTL{}, &effect);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(f.inbox->hovered(), "C:\\b.mkv");
}

TEST(DropTarget, RegistersOnARealWindowAndRevokesWhenDropped) {
    // A hidden top-level window where there is a display, else a message-only one.
    HWND window = CreateWindowExW(0, L"STATIC", L"drop", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        window = CreateWindowExW(0, L"STATIC", L"drop", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    if (!window) GTEST_SKIP() << "no window could be made here (error " << GetLastError() << ")";
    // Our own hold on OLE, so that the checks below still work once the
    // target has let go of its own.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    auto inbox = std::make_shared<platform::DropInbox>();
    // A second target, used to find out whether the window is taken: OLE accepts one registration
    // per window.
    IDropTarget* probe = platform::new_drop_target(inbox);
    {
        auto attached = platform::DropTarget::attach(window, [] {});
        ASSERT_TRUE(attached);
        EXPECT_FALSE(attached->hovered());
        EXPECT_EQ(RegisterDragDrop(window, probe), DRAGDROP_E_ALREADYREGISTERED);
    }
    EXPECT_EQ(RegisterDragDrop(window, probe), S_OK) << "the target was revoked with its object";
    // Revoking gives up OLE's reference to the probe, so it comes before the test's own release,
    // and both come before OLE is shut down and the window destroyed.
    EXPECT_EQ(RevokeDragDrop(window), S_OK);
    probe->Release();
    OleUninitialize();
    DestroyWindow(window);
    // Without a window, attach returns an empty result.
    EXPECT_FALSE(platform::DropTarget::attach(nullptr, [] {}));
}

}  // namespace
