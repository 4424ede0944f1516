/*
 * Builds one constant table with a row for each requirement and answers lookups on it, by enum
 * value or by text key. The rows for the runtimes take their archive, folder, batch file and stage
 * texts from the runtimes' own components, so those values live in one place. The row order
 * carries meaning, since a lookup by enum value is a plain array index. References handed out stay
 * valid until the program ends, because the table is a function-local static.
 */
#include "engine/requirements/requirements.h"

#include "engine/client/client_files.h"

namespace vireth {

namespace {

// Built on first use, since it reads the runtimes' table of another file.
const std::array<RequirementInfo, REQUIREMENT_COUNT>& table() {
    // The install objects are static because the table rows keep their addresses. The values are
    // matched to the struct's fields by position, and most are plain strings, so two swapped lines
    // would still compile and show the wrong text.
    static const RequirementInstall VC_RUNTIME_INSTALL{
        VCREDIST_RUNTIME.archive_name,
        VCREDIST_RUNTIME.default_folder,
        VCREDIST_RUNTIME.batch_name,
        &VCREDIST_RUNTIME,
        "User clicked Install VC++",
        "Installing VC++ Runtime...",
        "Step: Installing VC++ Runtime",
        "VC++ step failed: ",
        "VC++ installation",
        "Install VC++",
        VCREDIST_RUNTIME.download_status,
        VCREDIST_RUNTIME.extract_status,
    };

    static const RequirementInstall DIRECTX_INSTALL{
        DIRECTX_RUNTIME.archive_name,
        DIRECTX_RUNTIME.default_folder,
        DIRECTX_RUNTIME.batch_name,
        &DIRECTX_RUNTIME,
        "User clicked Install DirectX",
        "Installing DirectX...",
        "Step: Installing DirectX Runtime",
        "DirectX step failed: ",
        "DirectX installation",
        "Install DirectX",
        DIRECTX_RUNTIME.download_status,
        DIRECTX_RUNTIME.extract_status,
    };

    // The client has no batch file and no runtime component, so both pointers are null and must be
    // tested before use.
    static const RequirementInstall GAME_FILES_INSTALL{
        CLIENT_ARCHIVE_NAME,
        CLIENT_STAGING_FOLDER_NAME,
        nullptr,
        nullptr,
        "User clicked Download Client",
        "Downloading game client...",
        "Step: Downloading game client",
        "Client step failed: ",
        "Game client installation",
        "Download Game Client",
        "Downloading game client...",
        "Extracting game client...",
    };

    // Rows must stand in the order of the enum: index_of(DIRECTX) is 2, so the third row has to be
    // the DirectX one. The architecture row has no install, hence its null pointer.
    static const std::array<RequirementInfo, REQUIREMENT_COUNT> requirements = {{
        {Requirement::ARCHITECTURE,
         "architecture",
         "System Architecture (x64)",
         "memory",
         {nullptr, "AMD64", "Architecture not supported", "Architecture not supported", false, {}},
         nullptr},
        {Requirement::VC_RUNTIME,
         "vcruntime",
         "VC++ 2015-2022 Redistributable",
         "build",
         {"All required VC++ runtimes are installed",
          nullptr,
          "VC++ runtime not found",
          "VC++ runtime not found",
          true,
          {}},
         &VC_RUNTIME_INSTALL},
        {Requirement::DIRECTX,
         "directx",
         "DirectX 9 Runtime",
         "memory",
         // The check's own list of absent DLLs reads "Missing: ..."; anything else (such as a
         // developer override's note) gets the general wording.
         {"All required DirectX 9 DLLs are present",
          nullptr,
          "DirectX legacy components: d3dx9_43, xaudio2_7 ...",
          "DirectX check failed",
          false,
          {"Missing", nullptr}},
         &DIRECTX_INSTALL},
        {Requirement::GAME_FILES,
         "game_files",
         "Game Files (main.exe)",
         "folder_open",
         // Files of an installed client that went missing, and a new client on offer, are
         // named as the check found them.
         {"main.exe found",
          nullptr,
          "main.exe not found",
          "main.exe not found",
          false,
          {"missing or damaged", "Update available ("}},
         &GAME_FILES_INSTALL},
    }};
    return requirements;
}

}  // namespace

const RequirementInfo& requirement_info(Requirement requirement) {
    return table()[index_of(requirement)];
}

std::optional<Requirement> requirement_named(std::string_view key) {
    // The match is exact and case-sensitive: "directx" finds a row, "DirectX" does not.
    for (const RequirementInfo& info : table()) {
        if (key == info.key) {
            return info.requirement;
        }
    }
    return std::nullopt;
}

const std::array<Requirement, 3>& installable_requirements() {
    // A subset of the enum in its own order; a requirement added here also needs a non-null
    // install in its table row.
    static const std::array<Requirement, 3> installable = {
        Requirement::VC_RUNTIME, Requirement::DIRECTX, Requirement::GAME_FILES};
    return installable;
}

}  // namespace vireth
