/*
 * Finds a ZIP archive's central directory from the end of the file and turns its records into
 * ZipEntry values. read_bounds settles on one set of bounds from the classic end record and, where
 * a locator precedes it, the ZIP64 one. check_bounds has to pass before read_records runs, because
 * that function reserves memory by the entry count and does its offset arithmetic without overflow
 * checks. Each record is then measured, fetched whole and parsed, with ZIP64 values and the name's
 * character set resolved on the way. What is wrong with the archive is reported through
 * throw_invalid_archive.
 */
#include "engine/zip/zip_directory.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <zlib.h>

#include "engine/core/file_kind.h"
#include "engine/core/utf8.h"
#include "engine/zip/archive_window.h"
#include "engine/zip/code_page_437.h"
#include "engine/zip/extraction_failure.h"
#include "engine/zip/little_endian.h"

namespace vireth {

namespace {

// These are compared with load_u32, so the first byte in the file is the lowest: 0x06054B50 is
// stored as 50 4B 05 06, "PK" and two more bytes.
constexpr std::uint32_t END_RECORD_SIGNATURE = 0x06054B50;
constexpr std::uint32_t ZIP64_END_RECORD_SIGNATURE = 0x06064B50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064B50;
constexpr std::uint32_t DIRECTORY_RECORD_SIGNATURE = 0x02014B50;
constexpr std::string_view LOCAL_HEADER_SIGNATURE = "PK\x03\x04";

// Sizes of the fixed parts alone: the end record's comment and a directory record's name, extra
// fields and comment come on top.
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT_SIZE = 0xFFFF;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
constexpr std::size_t DIRECTORY_RECORD_SIZE = 46;

// A field at its largest value says that the real value is in a ZIP64 record or extra field.
constexpr std::uint16_t ESCAPE_16 = 0xFFFF;
constexpr std::uint32_t ESCAPE_32 = 0xFFFFFFFF;

constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t UNICODE_PATH_EXTRA_ID = 0x7075;  // Info-ZIP's UTF-8 name

constexpr std::uint16_t FLAG_ENCRYPTED = 1 << 0;
constexpr std::uint16_t FLAG_STRONG_ENCRYPTION = 1 << 6;
constexpr std::uint16_t FLAG_UTF8_NAME = 1 << 11;

// Where the end records place the directory.
struct DirectoryBounds {
    std::uint64_t entry_count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;  // where the end records begin: the directory ends before
};

// A short read gives false, so callers can treat a record that runs past the end of the file as
// missing.
bool read_exactly(ArchiveBytes& file, std::uint64_t offset, std::uint8_t* bytes,
                  std::size_t count) {
    return file.read_at(offset, reinterpret_cast<char*>(bytes), count) == count;
}

// Chooses the message by the first bytes of the file: a local header at the start means an archive
// that lost its end, anything else is described by its kind. The sample shrinks to what was read,
// so a file shorter than it is not judged by padding zeros.
[[noreturn]] void fail_not_an_archive(ArchiveBytes& file) {
    std::string start(FILE_KIND_SAMPLE_SIZE, '\0');
    start.resize(file.read_at(0, start.data(), start.size()));
    if (start.starts_with(LOCAL_HEADER_SIGNATURE)) {
        throw_invalid_archive(fmt::format(
            "the archive is cut short: its central directory is missing ({} bytes)", file.size()));
    }
    throw_invalid_archive("not a ZIP archive; the file is " +
                          describe_file_kind(start, file.size()));
}

// The end record is the last one whose comment reaches exactly to the end of the file; its
// offset in the file, with its bytes in `record`.
std::uint64_t find_end_record(ArchiveBytes& file,
                              std::array<std::uint8_t, END_RECORD_SIZE>& record) {
    // The record can start at most 22 + 65535 = 65557 bytes before the end, so no more than that
    // is read; a smaller file is read whole.
    const std::uint64_t tail_size =
        std::min<std::uint64_t>(file.size(), END_RECORD_SIZE + MAX_COMMENT_SIZE);
    const std::uint64_t tail_start = file.size() - tail_size;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    if (tail_size >= END_RECORD_SIZE && read_exactly(file, tail_start, tail.data(), tail.size())) {
        // Goes backwards from the last place where a whole record fits. With a tail of 100 bytes,
        // at starts at 79 and is lowered before use, so 78 is tried first and 0 last.
        for (std::size_t at = tail.size() - END_RECORD_SIZE + 1; at-- > 0;) {
            // The signature may also occur by chance inside a comment, so the comment length has
            // to fit too: in a tail of 100 bytes, a record at 68 must give a comment of 10 bytes
            // (68 + 22 + 10).
            if (load_u32(&tail[at]) == END_RECORD_SIGNATURE &&
                at + END_RECORD_SIZE + load_u16(&tail[at + 20]) == tail.size()) {
                std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(at), END_RECORD_SIZE,
                            record.begin());
                return tail_start + at;
            }
        }
    }
    fail_not_an_archive(file);
}

// A classic field must either be escaped or repeat the ZIP64 value. An entry count of 0xFFFF goes
// with any ZIP64 count and 5 goes with 5, but 5 beside 6 is refused, as it would be unclear which
// directory is meant.
void check_agrees(std::uint64_t classic, std::uint64_t escape, std::uint64_t zip64,
                  const char* field) {
    if (classic != escape && classic != zip64) {
        throw_invalid_archive(
            fmt::format("its end records disagree on the central directory's {}", field));
    }
}

// The ZIP64 end record, which the locator just before the classic end record points at.
DirectoryBounds read_zip64_bounds(ArchiveBytes& file, const std::uint8_t* locator,
                                  std::uint64_t locator_offset) {
    const std::uint64_t record_offset = load_u64(locator + 8);
    // The locator gives the disk of the ZIP64 end record at 4 and the number of disks at 16; a
    // count of 0 is let through like 1.
    if (load_u32(locator + 4) != 0 || load_u32(locator + 16) > 1) {
        throw_invalid_archive("the archive spans several disks");
    }
    std::array<std::uint8_t, ZIP64_END_RECORD_SIZE> record;
    // The first comparison keeps the unsigned subtraction in the second from wrapping. With the
    // locator at 1000, the record may start at 944 at the latest, so that its 56 bytes end before
    // the locator.
    if (record_offset > locator_offset || locator_offset - record_offset < ZIP64_END_RECORD_SIZE ||
        !read_exactly(file, record_offset, record.data(), record.size()) ||
        load_u32(record.data()) != ZIP64_END_RECORD_SIGNATURE) {
        throw_invalid_archive("its ZIP64 end record is missing");
    }
    if (load_u32(&record[16]) != 0 || load_u32(&record[20]) != 0) {
        throw_invalid_archive("the archive spans several disks");
    }
    // The entries on this disk and the entries in all, which must be equal in an archive of one
    // disk.
    if (load_u64(&record[24]) != load_u64(&record[32])) {
        throw_invalid_archive("its ZIP64 end record gives two entry counts");
    }
    // The limit is the start of this record, not of the classic one, so the directory has to end
    // before the ZIP64 record too.
    return {load_u64(&record[32]), load_u64(&record[40]), load_u64(&record[48]), record_offset};
}

DirectoryBounds read_bounds(ArchiveBytes& file) {
    std::array<std::uint8_t, END_RECORD_SIZE> end;
    const std::uint64_t end_offset = find_end_record(file, end);
    const std::uint16_t disk = load_u16(&end[4]);
    const std::uint16_t directory_disk = load_u16(&end[6]);
    const std::uint16_t entries_on_disk = load_u16(&end[8]);
    const DirectoryBounds classic{load_u16(&end[10]), load_u32(&end[12]), load_u32(&end[16]),
                                  end_offset};
    std::array<std::uint8_t, ZIP64_LOCATOR_SIZE> locator;
    // The locator lies directly before the classic end record. Its presence alone decides for
    // ZIP64, whether or not a classic field is escaped; the size test comes first so that the
    // subtraction cannot wrap.
    const bool has_zip64 =
        end_offset >= ZIP64_LOCATOR_SIZE &&
        read_exactly(file, end_offset - ZIP64_LOCATOR_SIZE, locator.data(), locator.size()) &&
        load_u32(locator.data()) == ZIP64_LOCATOR_SIGNATURE;
    if (!has_zip64) {
        if (disk != 0 || directory_disk != 0) {
            throw_invalid_archive("the archive spans several disks");
        }
        // Without a ZIP64 record nothing counts as escaped: 0xFFFF here means 65535 entries.
        if (entries_on_disk != classic.entry_count) {
            throw_invalid_archive("its end record gives two entry counts");
        }
        return classic;
    }
    const DirectoryBounds bounds =
        read_zip64_bounds(file, locator.data(), end_offset - ZIP64_LOCATOR_SIZE);
    if ((disk != 0 && disk != ESCAPE_16) || (directory_disk != 0 && directory_disk != ESCAPE_16)) {
        throw_invalid_archive("the archive spans several disks");
    }
    check_agrees(entries_on_disk, ESCAPE_16, bounds.entry_count, "entry count");
    check_agrees(classic.entry_count, ESCAPE_16, bounds.entry_count, "entry count");
    check_agrees(classic.size, ESCAPE_32, bounds.size, "size");
    check_agrees(classic.offset, ESCAPE_32, bounds.offset, "offset");
    return bounds;
}

void check_bounds(const DirectoryBounds& bounds) {
    // Written as a subtraction because offset + size could overflow with 64-bit values from a
    // ZIP64 record; the first test keeps limit - size from wrapping. With a limit of 1000 and a
    // size of 92, the offset may be 908 at most. A gap between the directory and the end records
    // is accepted.
    if (bounds.size > bounds.limit || bounds.offset > bounds.limit - bounds.size) {
        throw_invalid_archive("its central directory lies outside the archive");
    }
    // Every record takes 46 bytes at least, so a count beyond that is a lie; believing it
    // would reserve memory for entries that do not exist.
    if (bounds.entry_count > bounds.size / DIRECTORY_RECORD_SIZE) {
        throw_invalid_archive(fmt::format(
            "its end record counts {} entries, more than its central directory of {} bytes holds",
            bounds.entry_count, bounds.size));
    }
}

// One extra field of a record, found by its identifier.
std::optional<std::string_view> find_extra_field(std::string_view extra, std::uint16_t id,
                                                 std::uint64_t record_number) {
    // Each field is a two-byte identifier, a two-byte length and the data. One to three bytes left
    // at the end cannot hold a field header and are ignored.
    while (extra.size() >= 4) {
        const auto* header = reinterpret_cast<const std::uint8_t*>(extra.data());
        const std::uint16_t field_id = load_u16(header);
        const std::size_t length = load_u16(header + 2);
        if (length > extra.size() - 4) {
            throw_invalid_archive(
                fmt::format("the extra fields of directory record {} are damaged", record_number));
        }
        // The first field with the identifier wins; those after it are not looked at, so damage
        // there goes unreported. The result is a view into the record's bytes and lasts no longer
        // than they do.
        if (field_id == id) {
            return extra.substr(4, length);
        }
        extra.remove_prefix(4 + length);
    }
    return std::nullopt;
}

// Replaces the escaped sizes and offset by those of the ZIP64 extra field, which holds just
// the escaped ones, in this order.
void apply_zip64_extra(ZipEntry& entry, std::string_view extra, std::uint64_t record_number) {
    std::uint64_t* escaped[3];
    std::size_t count = 0;
    for (std::uint64_t* value : {&entry.size, &entry.compressed_size, &entry.local_header_offset}) {
        if (*value == ESCAPE_32) {
            escaped[count++] = value;
        }
    }
    if (count == 0) {
        return;
    }
    const auto field = find_extra_field(extra, ZIP64_EXTRA_ID, record_number);
    if (!field) {
        return;  // a value of exactly 0xFFFFFFFF, as some writers leave it
    }
    // Eight bytes for each escaped value. If the size and the offset are escaped but the
    // compressed size is not, the field needs 16 bytes: the size at 0 and the offset at 8. Bytes
    // beyond those needed are ignored.
    if (field->size() < 8 * count) {
        throw_invalid_archive(fmt::format(
            "the ZIP64 extra field of directory record {} is too short", record_number));
    }
    for (std::size_t i = 0; i < count; ++i) {
        *escaped[i] = load_u64(reinterpret_cast<const std::uint8_t*>(field->data()) + 8 * i);
    }
}

// Tries the sources of the name in order: the raw bytes if flagged as UTF-8, then Info-ZIP's extra
// field, then code page 437. Bad UTF-8 under the flag refuses the archive, while an extra field
// that does not fit the name is passed over.
std::string decode_name(std::string_view raw, std::uint16_t flags, std::string_view extra,
                        std::uint64_t record_number) {
    if (flags & FLAG_UTF8_NAME) {
        if (!is_valid_utf8(raw)) {
            throw_invalid_archive(fmt::format(
                "the name of directory record {} is marked as UTF-8 but is not", record_number));
        }
        return std::string(raw);
    }
    // Info-ZIP's field holds the name in UTF-8 beside one in the old character set; it counts
    // only while it belongs to that name (its CRC-32 matches) and is valid.
    if (const auto unicode = find_extra_field(extra, UNICODE_PATH_EXTRA_ID, record_number);
        unicode && unicode->size() >= 5 && unicode->front() == 1) {
        // Byte 0 is the field's version, bytes 1 to 4 are the CRC-32 of the raw name, and the
        // UTF-8 name fills the rest.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(unicode->data());
        const std::string_view name = unicode->substr(5);
        const auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
        if (load_u32(bytes + 1) == crc && is_valid_utf8(name)) {
            return std::string(name);
        }
    }
    return code_page_437_to_utf8(raw);
}

// `record` holds the whole record: its fixed part, name, extra fields and comment.
ZipEntry parse_record(const std::uint8_t* record, std::uint64_t record_number) {
    ZipEntry entry;
    entry.flags = load_u16(record + 8);
    entry.method = load_u16(record + 10);
    entry.crc = load_u32(record + 16);
    entry.compressed_size = load_u32(record + 20);
    entry.size = load_u32(record + 24);
    entry.local_header_offset = load_u32(record + 42);
    const std::size_t name_length = load_u16(record + 28);
    // Both views point into the record; decode_name returns a string of its own, so the entry does
    // not depend on the record's bytes afterwards.
    const std::string_view raw_name(reinterpret_cast<const char*>(record) + DIRECTORY_RECORD_SIZE,
                                    name_length);
    const std::string_view extra(raw_name.data() + name_length, load_u16(record + 30));
    apply_zip64_extra(entry, extra, record_number);
    entry.name = decode_name(raw_name, entry.flags, extra, record_number);
    return entry;
}

std::vector<ZipEntry> read_records(ArchiveBytes& file, const DirectoryBounds& bounds) {
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(bounds.entry_count));
    ArchiveWindow window(file);
    std::uint64_t at = bounds.offset;
    // Cannot overflow, as check_bounds has held offset + size to the limit.
    const std::uint64_t end = bounds.offset + bounds.size;
    for (std::uint64_t number = 1; number <= bounds.entry_count; ++number) {
        // The fixed part comes first because it holds the lengths that tell how long the whole
        // record is. at never passes end, so end - at does not wrap.
        const std::uint8_t* fixed =
            end - at >= DIRECTORY_RECORD_SIZE ? window.bytes(at, DIRECTORY_RECORD_SIZE) : nullptr;
        if (!fixed || load_u32(fixed) != DIRECTORY_RECORD_SIGNATURE) {
            throw_invalid_archive(
                fmt::format("record {} of its central directory is damaged", number));
        }
        // A name of 8 bytes with no extra fields or comment makes a record of 54 bytes; the
        // largest possible is 46 + 3 * 65535 = 196651.
        const std::uint64_t record_size = DIRECTORY_RECORD_SIZE +
                                          std::uint64_t{load_u16(fixed + 28)} +
                                          load_u16(fixed + 30) + load_u16(fixed + 32);
        // Asks for the record again from its start, now at full length, and again only if it ends
        // within the directory; fixed is not used after this.
        const std::uint8_t* record = end - at >= record_size
                                         ? window.bytes(at, static_cast<std::size_t>(record_size))
                                         : nullptr;
        if (!record) {
            throw_invalid_archive(
                fmt::format("record {} of its central directory is damaged", number));
        }
        entries.push_back(parse_record(record, number));
        at += record_size;
    }
    // Bytes left over mean that the count is too low for the directory's size; the archive is
    // refused rather than unpacked with entries missing.
    if (at != end) {
        throw_invalid_archive(
            fmt::format("its central directory of {} bytes holds more than its {} records",
                        bounds.size, bounds.entry_count));
    }
    return entries;
}

}  // namespace

// Either bit is enough: flags of 0x0801 (UTF-8 name and encrypted) give true, 0x0800 gives false.
bool ZipEntry::is_encrypted() const {
    return (flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION)) != 0;
}

// The local header offsets are returned as the records give them, and data_offset stays 0:
// locate_entry_data checks the former and sets the latter.
ZipDirectory read_zip_directory(ArchiveBytes& bytes) {
    const DirectoryBounds bounds = read_bounds(bytes);
    check_bounds(bounds);
    return {read_records(bytes, bounds), bounds.offset};
}

// The wrapper lives for this call alone; the directory returned holds its own copies and no
// reference to the file.
ZipDirectory read_zip_directory(platform::ReadOnlyFile& file) {
    ArchiveFileBytes bytes(file);
    return read_zip_directory(bytes);
}

std::uint64_t find_zip_directory(ArchiveBytes& bytes) {
    const DirectoryBounds bounds = read_bounds(bytes);
    // Needed here too, so that the offset returned lies within the archive although no record has
    // been read.
    check_bounds(bounds);
    return bounds.offset;
}

}  // namespace vireth
