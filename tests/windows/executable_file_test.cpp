// What the shipped vireth-installer.exe carries, read from the file by Windows itself: the DLLs
// it imports (only Windows' own, so that it runs as the one file a player is given), its icon,
// its version information and its manifest.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path INSTALLER = VIRETH_INSTALLER_EXE;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The program mapped as an image whose imports are not resolved, so its tables can be read
// by their addresses without loading anything it names.
class MappedProgram {
public:
    explicit MappedProgram(const fs::path& path)
        : _module(LoadLibraryExW(path.wstring().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) {}
    ~MappedProgram() {
        if (_module) {
            FreeLibrary(_module);
        }
    }
    MappedProgram(const MappedProgram&) = delete;
    MappedProgram& operator=(const MappedProgram&) = delete;

    HMODULE module() const { return _module; }

    std::vector<std::string> imported_dlls() const {
        const auto* base = reinterpret_cast<const unsigned char*>(_module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& table =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        std::vector<std::string> names;
        for (const auto* entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + table.VirtualAddress);
             table.VirtualAddress != 0 && entry->Name != 0; ++entry) {
            names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
        }
        return names;
    }

    std::string resource_text(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(_module, name, type);
        if (!found) {
            return {};
        }
        HGLOBAL loaded = LoadResource(_module, found);
        const auto* bytes = static_cast<const char*>(LockResource(loaded));
        return bytes ? std::string(bytes, SizeofResource(_module, found)) : std::string();
    }

private:
    HMODULE _module;
};

std::wstring system_folder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

std::string version_value(const fs::path& path, const std::wstring& name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.wstring().c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.wstring().c_str(), 0, size, block.data())) {
        return {};
    }
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return {};
    }
    return fs::path(std::wstring(value, length > 0 ? length - 1 : 0)).string();
}

TEST(ShippedInstaller, ImportsOnlyWindowsOwnDlls) {
    MappedProgram program(INSTALLER);
    ASSERT_NE(program.module(), nullptr) << INSTALLER;
    const std::vector<std::string> imports = program.imported_dlls();
    ASSERT_FALSE(imports.empty());
    for (const std::string& dll : imports) {
        const std::string name = lower(dll);
        // What a toolchain or a toolkit would ship beside the program, never Windows.
        for (const char* foreign : {"libstdc++", "libgcc", "libwinpthread", "qt6", "libcurl",
                                    "zlib", "libz", "libbz2", "liblzma", "libcrypto", "libssl"}) {
            EXPECT_EQ(name.find(foreign), std::string::npos) << dll;
        }
        // Windows' own DLLs lie in its system folder. The API sets (api-ms-win-*, ext-ms-win-*)
        // are names of Windows' loader, which it resolves without a file of that name. Nothing
        // is loaded: a DLL's start-up code has no place in a test of the file.
        const bool api_set = name.rfind("api-ms-win-", 0) == 0 || name.rfind("ext-ms-win-", 0) == 0;
        EXPECT_TRUE(api_set || fs::exists(fs::path(system_folder()) / dll))
            << dll << " is not Windows' own";
    }
}

TEST(ShippedInstaller, CarriesItsIconVersionAndManifest) {
    MappedProgram program(INSTALLER);
    ASSERT_NE(program.module(), nullptr);
    EXPECT_NE(FindResourceW(program.module(), L"IDI_ICON1", MAKEINTRESOURCEW(14)), nullptr)
        << "no icon group (RT_GROUP_ICON) named IDI_ICON1";

    EXPECT_EQ(version_value(INSTALLER, L"ProductName"), "Vireth Installer");
    EXPECT_EQ(version_value(INSTALLER, L"OriginalFilename"), "vireth-installer.exe");
    EXPECT_EQ(version_value(INSTALLER, L"FileVersion"), VIRETH_INSTALLER_VERSION ".0");

    // 1 is CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 RT_MANIFEST.
    const std::string manifest = program.resource_text(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    EXPECT_THAT(manifest, HasSubstr("requestedExecutionLevel level=\"asInvoker\""));
    EXPECT_THAT(manifest, HasSubstr("<activeCodePage"));
    EXPECT_THAT(manifest, HasSubstr(">true</longPathAware>"));
}

}  // namespace
