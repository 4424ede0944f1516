#include "platform/screen_reader.h"

namespace vireth::platform {

// The toolkit's AT-SPI bridge passes the window's notification objects on to the screen
// reader; nothing is left to do here.
void notify_screen_readers(std::uintptr_t /*native_window*/, const std::string& /*text*/) {}

}  // namespace vireth::platform
