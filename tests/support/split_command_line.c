/* A Windows program for the tests: reads UTF-8 lines from the file named by its first argument,
 * splits each as the argument part of a command line with CommandLineToArgvW, and writes the
 * arguments to the file named by its second argument, each followed by the byte 0x1F, one line
 * of output per line of input. Run under Wine, it is Windows' own answer. */

#include <stdio.h>
#include <string.h>
#include <windows.h>

/* After windows.h, whose types it uses without including them. */
#include <shellapi.h>

#define LINE_CAPACITY 4096

int main(void) {
    int own_count = 0;
    LPWSTR* own = CommandLineToArgvW(GetCommandLineW(), &own_count);
    if (!own || own_count < 3) {
        return 2;
    }
    FILE* input = _wfopen(own[1], L"rb");
    FILE* output = _wfopen(own[2], L"wb");
    if (!input || !output) {
        return 3;
    }
    static char line[LINE_CAPACITY];
    static wchar_t wide[LINE_CAPACITY + 3];
    static char narrow[LINE_CAPACITY * 4];
    while (fgets(line, sizeof line, input)) {
        line[strcspn(line, "\r\n")] = '\0';
        /* A stand-in program name: the first word follows rules of its own. */
        wcscpy(wide, L"x ");
        MultiByteToWideChar(CP_UTF8, 0, line, -1, wide + 2, LINE_CAPACITY);
        int count = 0;
        LPWSTR* arguments = CommandLineToArgvW(wide, &count);
        if (!arguments) {
            return 4;
        }
        for (int i = 1; i < count; ++i) {
            WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, narrow, sizeof narrow, NULL, NULL);
            fputs(narrow, output);
            fputc(0x1F, output);
        }
        fputc('\n', output);
        LocalFree(arguments);
    }
    fclose(input);
    fclose(output);
    LocalFree(own);
    return 0;
}
