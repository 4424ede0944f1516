// The parts of the platform layer that are the same on every system.

#include "platform/platform.h"
#include "platform/second_counter.h"

#include <random>
#include <string>

namespace vireth::platform {

std::optional<std::uint64_t> RegistryValue::number() const {
    // Stays 0 for every other type, which then yields nullopt just as data of the wrong length
    // does.
    std::size_t width = 0;
    if (type == REG_TYPE_DWORD) {
        width = 4;
    } else if (type == REG_TYPE_QWORD) {
        width = 8;
    }
    if (width == 0 || data.size() != width) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // The data is little-endian, so the loop runs from the last byte down: 10 27 00 00 becomes
    // 0x2710, which is 10000.
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | data[i];
    }
    return value;
}

SecondCounter::SecondCounter(std::function<void(std::chrono::seconds)> each_second)
    : _each_second(std::move(each_second)), _start(std::chrono::steady_clock::now()) {}

void SecondCounter::poll() {
    if (!_each_second) {
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - _start);
    // Whole seconds are compared, and a late poll skips the missed ones: after 1 was reported, a
    // poll at 1.9 s stays silent and one at 4.1 s reports 4 only.
    if (elapsed > _reported) {
        // Stored before the call, so a callback that throws or polls again does not get the same
        // second twice.
        _reported = elapsed;
        _each_second(elapsed);
    }
}

std::string command_interpreter_arguments(std::string_view command) {
    // With /s, cmd strips just the first and last quotation mark, so the command's own marks
    // survive: "a b.exe" "c" goes in as ""a b.exe" "c"" and is run as written. /d skips the
    // AutoRun commands.
    std::string arguments = "/d /s /c \"";
    arguments += command;
    arguments += '"';
    return arguments;
}

bool can_create_files_in(const std::filesystem::path& folder) {
    std::random_device seed;
    const std::filesystem::path probe =
        folder / (".vireth-write-test-" + std::to_string(seed()) + ".tmp");
    try {
        NewFile file(probe);
        // Closed before the removal below, since Windows does not normally delete a file that is
        // still open.
        file.close();
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    std::error_code ignored;
    // The answer is already known here, so a failed removal does not change it.
    std::filesystem::remove(probe, ignored);
    return true;
}

namespace {

class FileRefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "vireth file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
            case FileRefusal::LINK:
                return "a link, not a file of the installer's own";
            case FileRefusal::FOLDER:
                return "a folder, not a file";
            case FileRefusal::FIFO:
                return "a FIFO, not a file";
            case FileRefusal::DEVICE:
                return "a device, not a file";
            case FileRefusal::NOT_REGULAR:
                return "not a regular file";
            case FileRefusal::OTHER_NAMES:
                return "a file with other names (hard links), not one of the installer's own";
            case FileRefusal::TOO_LARGE:
                return "larger than any file of its kind";
        }
        // Reached for a number outside the enumeration, which an error_code can carry.
        return "not a file of the installer's own";
    }
};

}  // namespace

const std::error_category& file_refusal_category() {
    // Error categories are compared by address, so every code must refer to this one object.
    static const FileRefusalCategory category;
    return category;
}

std::error_code make_error_code(FileRefusal refusal) {
    return {static_cast<int>(refusal), file_refusal_category()};
}

FileRefused::FileRefused(const std::filesystem::path& path, FileRefusal refusal, std::string found)
    : std::filesystem::filesystem_error(found.empty() ? "refused" : found, path, refusal),
      _found(found.empty() ? make_error_code(refusal).message() : std::move(found)) {}

namespace {

// 4194304 as "4 MB": where a few more or less do not matter to the reader.
std::string rounded_size(std::uint64_t bytes) {
    constexpr std::uint64_t MEGABYTE = 1024 * 1024;
    // Half a megabyte is added to round to the nearest: 1572864 bytes give "2 MB".
    return bytes >= MEGABYTE ? std::to_string((bytes + MEGABYTE / 2) / MEGABYTE) + " MB"
                             : std::to_string(bytes) + " bytes";
}

}  // namespace

std::string read_own_file(const std::filesystem::path& path, std::uint64_t largest_size) {
    ReadOnlyFile file(path, FileReading::OWN);
    const auto refuse = [&](std::uint64_t size) {
        throw FileRefused(path, FileRefusal::TOO_LARGE,
                          rounded_size(size) + ", more than the " + rounded_size(largest_size) +
                              " a file of its kind holds");
    };
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (file.size() > largest_size) {
        refuse(file.size());
    }
    // One byte more than the limit: a file that grew since it was opened is refused as well.
    std::string text(static_cast<std::size_t>(file.size()) + 1, '\0');
    // Cut to the bytes actually read, which drops the spare one when the size has not changed.
    text.resize(file.read_at(0, text.data(), text.size()));
    if (text.size() > largest_size) {
        refuse(text.size());
    }
    return text;
}

}  // namespace vireth::platform
