#pragma once
// The console of whoever started the installer. The installer is a windowed program on Windows:
// started from a command prompt or a deployment script, its output goes nowhere unless it
// joins the console of the process that started it.

namespace vireth::platform {

// Sends standard output and standard error to the starting process's console where they lead
// nowhere yet; output redirected to a file or pipe stays so. Does nothing outside Windows,
// where a program always writes to what started it.
void use_parent_console();

}  // namespace vireth::platform
