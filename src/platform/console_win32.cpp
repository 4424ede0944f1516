#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace vireth::platform {

namespace {

// A handle that leads somewhere: a file, a pipe or a console the program was given.
bool leads_somewhere(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void use_parent_console() {
    const bool output_given = leads_somewhere(STD_OUTPUT_HANDLE);
    const bool errors_given = leads_somewhere(STD_ERROR_HANDLE);
    if ((output_given && errors_given) || !::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    FILE* ignored = nullptr;
    if (!output_given) {
        freopen_s(&ignored, "CONOUT$", "w", stdout);
    }
    if (!errors_given) {
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
}

}  // namespace vireth::platform
