#include "engine/core/running_window.h"

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "engine/core/logger.h"
#include "engine/core/process_record.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t LARGEST_RECORD = 256;

std::optional<platform::ProcessIdentity> read_record(const fs::path& path) {
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::regular) {
        return std::nullopt;
    }
    try {
        return recorded_process(record_fields(platform::read_own_file(path, LARGEST_RECORD)));
    } catch (const std::exception&) {
        // Gone meanwhile, planted or unreadable: nobody's record.
        return std::nullopt;
    }
}

// Whatever stands at `path` goes, a link as itself; true when something stood there and is
// gone. On Windows a file still open in the process that is writing it cannot be removed yet:
// that is no request taken, and the next look tries again.
bool remove_entry(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return false;
    }
    if (platform::is_link_or_junction(path)) {
        platform::remove_link(path, error);
    } else {
        fs::remove(path, error);
    }
    return !error;
}

void write_new(const fs::path& path, const std::string& text) {
    platform::NewFile file(path);
    file.write(text.data(), text.size());
    file.close();
}

}  // namespace

WindowRecord::WindowRecord(fs::path base_dir)
    : _base_dir(std::move(base_dir)), _process(platform::own_process_identity()) {
    const fs::path path = _base_dir / WINDOW_RECORD_NAME;
    try {
        // A record of a copy that ended without closing, or anything planted at the name.
        remove_entry(path);
        // Nobody has asked yet: a request left from an earlier run is no one's.
        remove_entry(_base_dir / FORWARD_REQUEST_NAME);
        write_new(path, process_record_text(_process));
        _written = true;
    } catch (const std::exception& failure) {
        get_logger()->warn(
            "Cannot record the open window in {}: {}; a second start will not bring it forward",
            path_to_utf8(path), failure.what());
    }
}

WindowRecord::~WindowRecord() {
    if (_written && read_record(_base_dir / WINDOW_RECORD_NAME) == _process) {
        remove_entry(_base_dir / WINDOW_RECORD_NAME);
    }
}

bool WindowRecord::take_forward_request() {
    try {
        return _written && remove_entry(_base_dir / FORWARD_REQUEST_NAME);
    } catch (const std::exception&) {
        return false;
    }
}

ForwardRequest ask_window_forward(const fs::path& base_dir, std::chrono::milliseconds limit) {
    ForwardRequest request;
    try {
        const std::optional<platform::ProcessIdentity> window =
            read_record(base_dir / WINDOW_RECORD_NAME);
        if (!window || !platform::process_is_running(*window)) {
            return request;
        }
        request.window_process = *window;
        platform::allow_foreground_for(*window);
        const fs::path path = base_dir / FORWARD_REQUEST_NAME;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error))) {
            // Another second start's request, already there, is answered as ours.
            write_new(path, process_record_text(platform::own_process_identity()));
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!fs::exists(fs::symlink_status(path, error))) {
                request.answer = ForwardAnswer::ANSWERED;
                return request;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        remove_entry(path);
        request.answer = ForwardAnswer::NO_ANSWER;
    } catch (const std::exception& failure) {
        get_logger()->warn("Could not ask the open window to come forward: {}", failure.what());
        request.answer = ForwardAnswer::NO_WINDOW;
    }
    return request;
}

}  // namespace vireth
