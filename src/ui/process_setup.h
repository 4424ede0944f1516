#pragma once
// Process set-up that runs before and around the toolkit: DPI awareness and the rendering
// variables, the argument list kept for an application object created late, and that object.

namespace vireth {

inline constexpr const char* ENVIRONMENT_DEFAULTS[][2] = {
    {"QT_AUTO_SCREEN_SCALE_FACTOR", "1"},
    {"QT_ENABLE_HIGHDPI_SCALING", "1"},
    {"LIBGL_ALWAYS_SOFTWARE", "1"},
};

// Runs before anything of the toolkit exists: DPI awareness, then each of the variables that
// the user has not set; a value of the user's own wins.
void prepare_process();

// Keeps the process's argument list alive for an application object created late.
void remember_arguments(int argc, char** argv);
int& remembered_argc();
char** remembered_argv();

// The one creator of the application object (an InstallerApplication, with software OpenGL),
// from the remembered arguments, when none exists. It is never destroyed: it lives until the
// process ends. The boxes and dialogs shown before, or instead of, the window and the window
// itself all use it.
void ensure_application();

}  // namespace vireth
