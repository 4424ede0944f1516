#pragma once
// The record a runtime's batch file leaves in its folder while it runs: which process runs it.
// A stop ends only the installer's wait, and the window may then close, or the installer crash,
// while the batch file runs on. The next run of the installer reads the record, so that it never
// starts a second installer beside one that still runs, nor removes the folder from under it.

#include <filesystem>
#include <optional>

#include "platform/platform.h"

namespace vireth::installer_record {

// In the batch file's folder; a runtime's folder is emptied before its archive is extracted, so
// a record found there is never older than the batch file beside it.
inline constexpr const char* RECORD_FILE_NAME = ".vireth-running";

struct Record {
    platform::ProcessIdentity process;
    std::filesystem::path batch_path;
};

// Records that `process` runs `batch_path`, in the batch file's folder, in place of an older
// record (a link there is removed, never written through). A record that cannot be written is
// logged as a WARNING; the batch file runs all the same.
void write(const std::filesystem::path& batch_path, const platform::ProcessIdentity& process);

// Removes the record in `folder` if it names `process`.
void remove(const std::filesystem::path& folder, const platform::ProcessIdentity& process);

// What the record in `folder` names, while the command interpreter it names still runs;
// nullopt when there is no record, when it is not a file the installer wrote (a link, a FIFO, a
// hard link, oversized), or when the process it names has ended or is not a command interpreter
// (anyone who can write the folder can name a long-lived process of theirs).
std::optional<Record> running_in(const std::filesystem::path& folder);

}  // namespace vireth::installer_record
