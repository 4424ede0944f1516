#include "engine/runtime/runtime_components.h"

#include "engine/core/config_keys.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace {

constexpr RuntimeStageLines DIRECTX_STAGE_LINES{
    "Starting DirectX installation sequence",
    "Downloading DirectX ZIP",
    "DirectX download failed",
    "DirectX download complete",
    "Extracting DirectX ZIP",
    "DirectX extraction failed",
    "DirectX extraction complete",
    "Running DirectX installer",
    "DirectX install failed: ",
    "DirectX installation complete",
    "Cleaning up DirectX files",
    "DirectX cleanup complete",
    "Unexpected error in DirectX installation: ",
};

}  // namespace

const RuntimeComponent VCREDIST_RUNTIME{
    "vcredist",
    "vcredist.zip",
    &InstallerSettings::vcredist,
    config_keys::VCREDIST_FOLDER_NAME,
    "vcredist",
    "install_vcredist.bat",
    "Installing VC++ Redistributable...",
    "VC++ installer batch not found: ",
    "VC++ installation completed successfully",
    "VC++ installation failed",
    "VC++ installation stopped",
    "Downloading VC++ Runtime...",
    "Extracting VC++ installer...",
    "Running VC++ installer...",
    "Waiting for the VC++ installer of an earlier run to finish...",
    "Failed to download VC++ installer",
    "Failed to extract VC++ installer",
    "VC++ installation error",
    nullptr,
};

const RuntimeComponent DIRECTX_RUNTIME{
    "directx",
    "directx.zip",
    &InstallerSettings::directx,
    config_keys::DIRECTX_FOLDER_NAME,
    "directx",
    "install_directx.bat",
    "Installing DirectX Runtime...",
    "DirectX installer batch not found: ",
    "DirectX installation completed successfully",
    "DirectX installation failed",
    "DirectX installation stopped",
    "Downloading DirectX Runtime...",
    "Extracting DirectX installer...",
    "Running DirectX installer...",
    "Waiting for the DirectX installer of an earlier run to finish...",
    "Failed to download DirectX installer",
    "Failed to extract DirectX installer",
    "DirectX installation error",
    &DIRECTX_STAGE_LINES,
};

const std::array<const RuntimeComponent*, 2>& runtime_components() {
    static const std::array<const RuntimeComponent*, 2> components = {&VCREDIST_RUNTIME,
                                                                      &DIRECTX_RUNTIME};
    return components;
}

const RuntimeComponent* find_runtime_component(std::string_view name) {
    for (const RuntimeComponent* component : runtime_components()) {
        if (name == component->name) {
            return component;
        }
    }
    return nullptr;
}

bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
}

const RuntimeSource& source_of(const InstallerSettings& settings,
                               const RuntimeComponent& component) {
    return settings.*component.source;
}

RuntimeFolder runtime_folder(const std::filesystem::path& base_dir, const RuntimeSource& source) {
    RuntimeFolder folder;
    folder.name = source.folder_name;
    folder.path = base_dir / utf8_to_path(folder.name);
    folder.plain =
        is_plain_component(folder.name) && path_to_utf8(folder.path.filename()) == folder.name;
    return folder;
}

std::string unplain_folder_message(const RuntimeComponent& component, const RuntimeFolder& folder) {
    return std::string("Invalid ") + component.folder_key + " '" + folder.name +
           "': not a plain folder name in the base directory";
}

}  // namespace vireth
