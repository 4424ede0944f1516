/*
 * Pairs this process's id with the start time process_state gives, or 0 when it gives none; both
 * foreground calls do nothing.
 */
#include <unistd.h>

#include "platform/foreground.h"
#include "platform/posix_process.h"

namespace vireth::platform {

ProcessIdentity own_process_identity() {
    const pid_t pid = ::getpid();
    const auto state = posix::process_state(pid);
    return {static_cast<std::int64_t>(pid), state ? state->start_time : 0};
}

void allow_foreground_for(const ProcessIdentity&) {}

void bring_window_forward(std::uintptr_t) {}

}  // namespace vireth::platform
