/*
 * Leaves the standard streams as they are on POSIX systems.
 */
#include "platform/console.h"

namespace vireth::platform {

void use_parent_console() {}

}  // namespace vireth::platform
