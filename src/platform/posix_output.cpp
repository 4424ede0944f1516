// What a child writes, kept for the log, on POSIX.

#include "platform/posix_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vireth::platform::posix {

namespace {

// Three bytes long, so replacing a single bad byte makes the text grow by two.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at the start of `text`, 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t character_length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty; readable_utf8 calls this only
    // while bytes remain.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be overlong, and after ED one above 9F would be a
        // surrogate: ED A0 80 would give U+D800.
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so byte(1) is there to read. A character cut at the end, such as
    // E2 82, fails here, and each of its bytes is then replaced separately.
    if (text.size() < length || byte(1) < second_low || byte(1) > second_high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

}  // namespace

OutputFile::OutputFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vireth-output-XXXXXX").string();
    // mkostemp writes the chosen name over the Xs, and unlink needs that name afterwards.
    _descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (_descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "mkostemp");
    }
    ::unlink(pattern.c_str());
}

OutputFile::~OutputFile() {
    ::close(_descriptor);
}

std::string OutputFile::tail(std::size_t limit) const {
    struct stat information {};
    if (::fstat(_descriptor, &information) != 0) {
        return {};
    }
    const auto size = static_cast<std::size_t>(information.st_size);
    const std::size_t start = size > limit ? size - limit : 0;
    std::string bytes(size - start, '\0');
    // The size is a snapshot: what the child writes during the loop is not picked up.
    std::size_t read = 0;
    while (read < bytes.size()) {
        // pread leaves the offset alone, which the child shares with us and still writes at.
        const ssize_t count = ::pread(_descriptor, bytes.data() + read, bytes.size() - read,
                                      static_cast<off_t>(start + read));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ends before the snapshot did; what was read so far is kept.
        if (count <= 0) {
            break;
        }
        read += static_cast<std::size_t>(count);
    }
    bytes.resize(read);
    return readable_utf8(bytes, start > 0);
}

std::string readable_utf8(std::string_view bytes, bool cut_at_start) {
    std::size_t i = 0;
    if (cut_at_start) {
        // A character has at most three continuation bytes after its lead, so a fourth one is no
        // remnant of the cut and gets replaced like other bad bytes.
        while (i < bytes.size() && i < 3 && is_continuation(static_cast<unsigned char>(bytes[i]))) {
            ++i;
        }
    }
    std::string text;
    text.reserve(bytes.size() - i);
    while (i < bytes.size()) {
        const std::size_t length = character_length(bytes.substr(i));
        if (length == 0) {
            text += REPLACEMENT_CHARACTER;
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

}  // namespace vireth::platform::posix
