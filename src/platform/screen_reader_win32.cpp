// The notification event of UI Automation, raised on the window's host provider.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <oleauto.h>
#include <unknwn.h>

#include "platform/screen_reader.h"

#include <memory>

#include "platform/win32_strings.h"

namespace vireth::platform {

namespace {

// UI Automation's notification event (uiautomationcoreapi.h of Windows 10 1709), which
// Narrator and NVDA read out. The import library of older SDKs lacks it, and older systems,
// so it is looked up when first used.
constexpr int NOTIFICATION_KIND_OTHER = 4;
constexpr int NOTIFICATION_PROCESSING_IMPORTANT_MOST_RECENT = 1;

using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IUnknown**);
using RaiseNotificationEvent = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);

struct UiaFunctions {
    HostProviderFromHwnd host_provider = nullptr;
    RaiseNotificationEvent raise_notification = nullptr;
};

const UiaFunctions& uia_functions() {
    static const UiaFunctions functions = [] {
        UiaFunctions found;
        HMODULE module =
            LoadLibraryExW(L"UIAutomationCore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module) {
            found.host_provider = reinterpret_cast<HostProviderFromHwnd>(
                reinterpret_cast<void*>(GetProcAddress(module, "UiaHostProviderFromHwnd")));
            found.raise_notification = reinterpret_cast<RaiseNotificationEvent>(
                reinterpret_cast<void*>(GetProcAddress(module, "UiaRaiseNotificationEvent")));
        }
        return found;
    }();
    return functions;
}

struct ReleaseUnknown {
    void operator()(IUnknown* unknown) const { unknown->Release(); }
};

struct FreeBstr {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};

}  // namespace

void notify_screen_readers(std::uintptr_t native_window, const std::string& text) {
    const UiaFunctions& uia = uia_functions();
    if (!uia.host_provider || !uia.raise_notification || native_window == 0) {
        return;
    }
    IUnknown* raw_provider = nullptr;
    if (FAILED(uia.host_provider(reinterpret_cast<HWND>(native_window), &raw_provider)) ||
        !raw_provider) {
        return;
    }
    const std::unique_ptr<IUnknown, ReleaseUnknown> provider(raw_provider);
    const std::wstring wide = win32::widen(text);
    const std::unique_ptr<OLECHAR, FreeBstr> display(SysAllocString(wide.c_str()));
    const std::unique_ptr<OLECHAR, FreeBstr> activity(SysAllocString(L"VirethInstallerStatus"));
    if (display && activity) {
        uia.raise_notification(provider.get(), NOTIFICATION_KIND_OTHER,
                               NOTIFICATION_PROCESSING_IMPORTANT_MOST_RECENT, display.get(),
                               activity.get());
    }
}

}  // namespace vireth::platform
