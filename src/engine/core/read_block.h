#pragma once
// A block of memory that a reader fills from its files, aligned to a page. The kernel copies
// from its cache into a block that starts on a 32-byte boundary several times faster than into
// one 16 bytes past it, which is where the C library's heap puts a large allocation (3.5 times
// on AMD's Zen processors, and a warm read of a client's files is mostly that copy).

#include <cstddef>
#include <memory>
#include <new>

namespace vireth {

template <std::size_t SIZE>
class ReadBlock {
public:
    static constexpr std::size_t ALIGNMENT = 4096;

    ReadBlock() : _bytes(static_cast<char*>(::operator new (SIZE, std::align_val_t{ALIGNMENT}))) {}

    char* data() const { return _bytes.get(); }
    static constexpr std::size_t size() { return SIZE; }

private:
    struct Release {
        void operator()(char* bytes) const {
            ::operator delete (bytes, std::align_val_t{ALIGNMENT});
        }
    };
    std::unique_ptr<char, Release> _bytes;
};

}  // namespace vireth
