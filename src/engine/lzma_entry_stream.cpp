#include "engine/lzma_entry_stream.h"

#include <fmt/format.h>
#include <zlib.h>

namespace vireth {

namespace {

// The ZIP LZMA header: major and minor version of the encoder, then the length of the
// properties (little-endian), then the properties of a raw LZMA1 stream.
constexpr std::size_t LZMA_HEADER_SIZE = 4;
constexpr std::size_t LZMA_PROPERTIES_SIZE = 5;

}  // namespace

LzmaEntryStream::LzmaEntryStream(zip_t* archive, std::uint64_t index, const zip_stat_t& stat,
                                 const std::string& name)
    : _name(name),
      _expected_size(stat.size),
      _expected_crc(stat.crc),
      _raw(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED)) {
    if (!_raw) {
        throw_zip_error(zip_get_error(archive), _name);
    }
    _crc = crc32(0L, Z_NULL, 0);
    start_decoder();
}

LzmaEntryStream::~LzmaEntryStream() {
    lzma_end(&_stream);
}

void LzmaEntryStream::start_decoder() {
    std::uint8_t header[LZMA_HEADER_SIZE];
    read_raw_exactly(header, sizeof header);
    const std::size_t properties_size = header[2] | (header[3] << 8);
    if (properties_size != LZMA_PROPERTIES_SIZE) {
        fail_damaged(fmt::format("LZMA properties of {} bytes", properties_size));
    }
    std::uint8_t properties[LZMA_PROPERTIES_SIZE];
    read_raw_exactly(properties, sizeof properties);
    unsigned int literal_bits = properties[0];
    if (literal_bits >= 9 * 5 * 5) {
        fail_damaged("invalid LZMA properties");
    }
    _options.lc = literal_bits % 9;
    literal_bits /= 9;
    _options.lp = literal_bits % 5;
    _options.pb = literal_bits / 5;
    _options.dict_size = static_cast<std::uint32_t>(properties[1]) |
                         static_cast<std::uint32_t>(properties[2]) << 8 |
                         static_cast<std::uint32_t>(properties[3]) << 16 |
                         static_cast<std::uint32_t>(properties[4]) << 24;
    if (_options.dict_size < LZMA_DICT_SIZE_MIN) {
        _options.dict_size = LZMA_DICT_SIZE_MIN;
    }
    // The size is known from the directory; the end marker (general-purpose bit 1) may or may
    // not follow it, and LZMA1EXT accepts both.
    _options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    _options.ext_size_low = static_cast<std::uint32_t>(_expected_size);
    _options.ext_size_high = static_cast<std::uint32_t>(_expected_size >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &_options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret result = lzma_raw_decoder(&_stream, filters);
    if (result != LZMA_OK) {
        throw std::runtime_error(
            fmt::format("LZMA decoder could not start for {} (liblzma code {})", _name,
                        static_cast<int>(result)));
    }
}

std::size_t LzmaEntryStream::read(char* buffer, std::size_t capacity) {
    if (_ended || capacity == 0) {
        return 0;
    }
    _stream.next_out = reinterpret_cast<std::uint8_t*>(buffer);
    _stream.avail_out = capacity;
    while (_stream.avail_out == capacity) {
        if (_stream.avail_in == 0 && !_input_ended) {
            _stream.next_in = _input.data();
            _stream.avail_in = read_raw(_input.data(), _input.size());
            _input_ended = _stream.avail_in == 0;
        }
        const lzma_ret result = lzma_code(&_stream, _input_ended ? LZMA_FINISH : LZMA_RUN);
        if (result == LZMA_STREAM_END) {
            _ended = true;
            break;
        }
        if (result == LZMA_MEM_ERROR || result == LZMA_MEMLIMIT_ERROR) {
            throw std::runtime_error(fmt::format("Out of memory decoding {}", _name));
        }
        if (result != LZMA_OK) {
            fail_damaged(
                fmt::format("LZMA data invalid (liblzma code {})", static_cast<int>(result)));
        }
        if (_input_ended && _stream.avail_in == 0 && _stream.avail_out == capacity) {
            fail_damaged("LZMA data ends early");
        }
    }
    const std::size_t produced = capacity - _stream.avail_out;
    _crc = crc32_z(_crc, reinterpret_cast<const Bytef*>(buffer), produced);
    _produced += produced;
    if (_ended) {
        check_end();
    }
    return produced;
}

void LzmaEntryStream::check_end() {
    if (_produced != _expected_size) {
        fail_damaged(fmt::format("{} bytes decoded, {} expected", _produced, _expected_size));
    }
    if (_crc != _expected_crc) {
        fail_damaged("CRC error");
    }
}

std::size_t LzmaEntryStream::read_raw(std::uint8_t* buffer, std::size_t capacity) {
    const zip_int64_t count = zip_fread(_raw.get(), buffer, capacity);
    if (count < 0) {
        throw_zip_error(zip_file_get_error(_raw.get()), _name);
    }
    return static_cast<std::size_t>(count);
}

void LzmaEntryStream::read_raw_exactly(std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = read_raw(buffer + done, count - done);
        if (got == 0) {
            fail_damaged("LZMA header ends early");
        }
        done += got;
    }
}

void LzmaEntryStream::fail_damaged(const std::string& reason) const {
    throw ExtractionFailure(ExtractionFailureKind::INVALID_ARCHIVE,
                            fmt::format("{}: {}", reason, _name));
}

}  // namespace vireth
