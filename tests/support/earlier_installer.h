#pragma once
// A runtime's batch file that an earlier run of the installer left running: a real batch file
// under Windows' cmd (natively: Wine's), known to the code under test only by the record in its
// folder, as after a window closed during the install, or an installer crash.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/runtime/installer_record.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace vireth::test_support {

class EarlierInstaller {
public:
    // Writes `body` into `batch_path`, starts it in its folder and returns once it runs as the
    // command interpreter and its record is written.
    EarlierInstaller(const std::filesystem::path& batch_path, const std::string& body) {
        write_file(batch_path, "@echo off\r\n" + body + "\r\n");
        _thread = std::thread([this, batch_path] {
            platform::CommandInterpreterRun run;
            run.command = "\".\\" + batch_path.filename().string() + "\"";
            run.working_dir = batch_path.parent_path();
            run.started = [this, &batch_path](const platform::ProcessIdentity& started) {
                installer_record::write(batch_path, started);
                const std::lock_guard lock(_mutex);
                _identity = started;
                _changed.notify_all();
            };
            platform::run_command_interpreter(run);
            const std::lock_guard lock(_mutex);
            _ended = true;
            _changed.notify_all();
        });
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _identity || _ended; });
        // Under Wine the process is Wine's start script for a moment before it is cmd.exe, and
        // a record is believed only for a process that is a command interpreter.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (_identity && !_ended && !platform::is_running_command_interpreter(*_identity) &&
               std::chrono::steady_clock::now() < deadline) {
            _changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    ~EarlierInstaller() { _thread.join(); }
    EarlierInstaller(const EarlierInstaller&) = delete;
    EarlierInstaller& operator=(const EarlierInstaller&) = delete;

    // The process that runs the batch file, if it ever started.
    std::optional<platform::ProcessIdentity> identity() const {
        const std::lock_guard lock(_mutex);
        return _identity;
    }

    // Waits for the batch file's end.
    void wait() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _ended; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<platform::ProcessIdentity> _identity;
    bool _ended = false;
    std::thread _thread;
};

}  // namespace vireth::test_support
