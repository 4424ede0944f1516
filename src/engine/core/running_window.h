#pragma once
// A second start in a game folder whose installer window is open brings that window forward
// instead of refusing with a box. While its window is open, the running copy leaves a record of
// its process in the game folder and looks now and then for a request beside it, which it
// removes once its window is forward: the second start takes the request's going for the
// answer, and a request still there after a moment for a copy that hangs.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/platform.h"

namespace vireth {

inline constexpr const char* WINDOW_RECORD_NAME = "Vireth_Installer.window";
inline constexpr const char* FORWARD_REQUEST_NAME = "Vireth_Installer.forward";
// Long enough for a window busy drawing or between two looks; a copy silent for longer hangs.
inline constexpr std::chrono::milliseconds FORWARD_ANSWER_LIMIT{2000};

// Records this process as the one whose window is open in `base_dir`, for as long as the object
// lives (the record goes with it). A record that cannot be written is logged; a second start
// then shows the box it always did.
class WindowRecord {
public:
    explicit WindowRecord(std::filesystem::path base_dir);
    ~WindowRecord();
    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;

    // Whether a second start asked for the window since the last call; the request is answered
    // (removed). Never throws.
    bool take_forward_request();

private:
    std::filesystem::path _base_dir;
    platform::ProcessIdentity _process;
    bool _written = false;
};

enum class ForwardAnswer {
    ANSWERED,   // the running copy took the request: its window is forward
    NO_WINDOW,  // no running process recorded an open window (a command holds the lock)
    NO_ANSWER,  // the window's copy left the request within the limit unanswered (it hangs)
};

struct ForwardRequest {
    ForwardAnswer answer = ForwardAnswer::NO_WINDOW;
    platform::ProcessIdentity window_process;  // for ANSWERED and NO_ANSWER
};

// Asks the window open in `base_dir` to come forward and waits up to `limit` for the answer; an
// unanswered request is withdrawn. Never throws.
ForwardRequest ask_window_forward(const std::filesystem::path& base_dir,
                                  std::chrono::milliseconds limit = FORWARD_ANSWER_LIMIT);

}  // namespace vireth
