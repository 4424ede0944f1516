/*
 * Serves small reads from a buffered stretch of the archive, refilled from the requested offset
 * when a request is not wholly inside it. After a short read _length holds what really arrived, so
 * later calls do not serve stale bytes. ArchiveTail, one possible source, maps archive offsets
 * onto the bytes it holds.
 */
#include "engine/zip/archive_window.h"

#include <algorithm>

namespace vireth {

namespace {

constexpr std::size_t WINDOW_SIZE = 1 << 20;

}  // namespace

ArchiveWindow::ArchiveWindow(ArchiveBytes& file) : _file(file) {}

const std::uint8_t* ArchiveWindow::bytes(std::uint64_t offset, std::size_t length) {
    // Subtracting, rather than adding offset and length, keeps a huge length from wrapping past
    // the check.
    if (offset > _file.size() || length > _file.size() - offset) {
        return nullptr;
    }
    if (length == 0) {
        static constexpr std::uint8_t NOTHING = 0;
        return &NOTHING;
    }
    // With 1048576 bytes held from 0, 46 bytes at 1048570 would end at 1048616, so the window
    // refills from 1048570.
    if (offset < _start || offset - _start + length > _length) {
        const std::uint64_t wanted = std::max<std::uint64_t>(length, WINDOW_SIZE);
        _window.resize(static_cast<std::size_t>(std::min(wanted, _file.size() - offset)));
        _start = offset;
        _length = _file.read_at(offset, reinterpret_cast<char*>(_window.data()), _window.size());
        if (_length < length) {
            return nullptr;  // the file shrank under us, or the bytes lie before the tail held
        }
    }
    return _window.data() + (offset - _start);
}

}  // namespace vireth

namespace vireth {

std::size_t ArchiveTail::read_at(std::uint64_t offset, char* buffer, std::size_t count) {
    if (offset < _start || offset - _start >= _bytes.size()) {
        return 0;
    }
    const std::size_t at = static_cast<std::size_t>(offset - _start);
    const std::size_t available = std::min(count, _bytes.size() - at);
    std::copy_n(_bytes.data() + at, available, buffer);
    return available;
}

}  // namespace vireth
