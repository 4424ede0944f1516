#pragma once
// LZMA entries (method 14) for libzip builds without LZMA, such as Debian's libzip 1.7.3: the
// entry is read raw and decoded with liblzma, and its CRC-32 checked with zlib.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <lzma.h>
#include <zip.h>

#include "engine/zip_reader.h"

namespace vireth {

class LzmaEntryStream : public ZipEntryStream {
public:
    LzmaEntryStream(zip_t* archive, std::uint64_t index, const zip_stat_t& stat,
                    const std::string& name);
    ~LzmaEntryStream() override;

    std::size_t read(char* buffer, std::size_t capacity) override;

private:
    std::size_t read_raw(std::uint8_t* buffer, std::size_t capacity);
    void read_raw_exactly(std::uint8_t* buffer, std::size_t count);
    void start_decoder();
    void check_end();
    [[noreturn]] void fail_damaged(const std::string& reason) const;

    struct ZipFileCloser {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };

    std::string _name;
    std::uint64_t _expected_size;
    std::uint32_t _expected_crc;
    std::unique_ptr<zip_file_t, ZipFileCloser> _raw;
    lzma_stream _stream = LZMA_STREAM_INIT;
    lzma_options_lzma _options{};
    std::array<std::uint8_t, 65536> _input{};
    bool _input_ended = false;
    bool _ended = false;
    std::uint64_t _produced = 0;
    unsigned long _crc = 0;
};

}  // namespace vireth
