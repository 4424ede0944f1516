// What a child of the POSIX platform layer writes, kept for the log: the private file it writes
// into, and the text read back from that file's end. Not part of the platform's interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vireth::platform::posix {

// A private temporary file for a child's standard output and standard error. Its name is
// removed at once, so no one else can open it, and the file goes with the last descriptor: ours,
// or that of a program the child left running. Unlike a pipe it never fills, so a child that
// writes a lot never waits for us, and one that runs on after we stopped waiting never writes
// into a closed pipe.
class OutputFile {
public:
    OutputFile();  // throws std::system_error when no such file can be made
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // For the child's standard output and standard error; closed on exec in this process's
    // other children.
    int descriptor() const { return _descriptor; }

    // The last `limit` bytes written so far, as UTF-8 text (see readable_utf8); empty when
    // nothing can be read.
    std::string tail(std::size_t limit) const;

private:
    int _descriptor;
};

// `bytes` as valid UTF-8: every byte that is no part of a well-formed UTF-8 character becomes
// U+FFFD. Under Wine a program's output is in a Windows code page that depends on the locale, and
// the log is UTF-8. With `cut_at_start`, continuation bytes at the start (a character cut in two
// where the text was cut) are dropped instead.
std::string readable_utf8(std::string_view bytes, bool cut_at_start = false);

}  // namespace vireth::platform::posix
