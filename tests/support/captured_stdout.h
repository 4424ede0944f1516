#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace vireth::test_support {

// Redirects std::cout for the lifetime of the object.
class CapturedStdout {
public:
    CapturedStdout() : _previous(std::cout.rdbuf(_buffer.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf(_previous); }
    std::string text() const { return _buffer.str(); }

private:
    std::ostringstream _buffer;
    std::streambuf* _previous;
};

}  // namespace vireth::test_support
