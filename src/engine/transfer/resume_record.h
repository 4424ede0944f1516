#pragma once
// What lets a download that was stopped or failed continue later, even in another run: beside
// the kept part of the body ("<archive>.part") a small record says where the file came from
// and which version of it the kept bytes belong to. The cleanup reads it too, to keep a part
// worth resuming and remove one that is not.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vireth {

struct ResumeRecord {
    std::string url;
    std::string validator;    // the file's ETag, else its Last-Modified date
    std::int64_t length = 0;  // the whole file's length; 0 when the server gave none
    // The mirror that named the validator, when it was not `url` (mirror_rotation.h); empty:
    // `url` named it.
    std::string validator_url = {};
};

// How long a kept part stays worth resuming.
inline constexpr std::chrono::hours RESUMABLE_FOR{24 * 7};

// "<destination>.resume", beside "<destination>.part".
std::filesystem::path resume_record_path(const std::filesystem::path& dest_path);

// Writes the record, replacing an older one (a link there is replaced, never followed).
// Failures are thrown as std::filesystem::filesystem_error.
void write_resume_record(const std::filesystem::path& dest_path, const ResumeRecord& record);

// The record beside `dest_path`; nothing when there is none or it cannot be read as one.
std::optional<ResumeRecord> read_resume_record(const std::filesystem::path& dest_path);

// How long ago the record was written; nothing when there is none.
std::optional<std::chrono::seconds> resume_record_age(const std::filesystem::path& dest_path);

// Removes the record, never through a link; a missing one is fine.
void remove_resume_record(const std::filesystem::path& dest_path);

}  // namespace vireth
