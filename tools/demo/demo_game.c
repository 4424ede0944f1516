/* A stand-in for the Vireth game client, for the demo and the launch tests: it writes a marker
 * file beside itself (proof that it started, with the working directory it was given), then
 * shows a window titled "Vireth" until it is closed. Where no display exists it lingers a few
 * seconds so that a test can see it outlive the installer, then ends. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wchar.h>

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

static void write_marker(void) {
    wchar_t path[MAX_PATH];
    wchar_t directory[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) {
        return;
    }
    wcscpy(slash + 1, L"vireth_game_started.txt");
    GetCurrentDirectoryW(MAX_PATH, directory);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    char text[MAX_PATH * 3 + 64];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, directory, -1, text, sizeof(text), NULL, NULL);
    DWORD written = 0;
    static const char PREFIX[] = "started in ";
    WriteFile(file, PREFIX, sizeof(PREFIX) - 1, &written, NULL);
    if (bytes > 1) {
        WriteFile(file, text, (DWORD)(bytes - 1), &written, NULL);
    }
    CloseHandle(file);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
    (void)previous;
    (void)command_line;
    write_marker();

    WNDCLASSW window_class = {0};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"VirethDemoGame";
    window_class.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, L"VirethDemoGame", L"Vireth", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 640, 360, NULL, NULL, instance,
                                  NULL);
    if (!window) {
        Sleep(5000);
        return 0;
    }
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
