#pragma once
// What the transfer subcommands print: the result, how many progress calls arrived and the
// last (current, total).

#include <cstdint>
#include <iostream>

#include "engine/transfer/transfer_public.h"

namespace vireth::tool {

class ProgressReport {
public:
    ProgressCallback callback() {
        return [this](std::int64_t current, std::int64_t total) {
            ++_calls;
            _current = current;
            _total = total;
        };
    }

    // Prints the report and gives the exit code: 0 on success, 1 on failure.
    int finish(bool result) const {
        std::cout << "result: " << (result ? "True" : "False") << '\n';
        std::cout << "progress calls: " << _calls << '\n';
        if (_calls > 0) {
            std::cout << "last progress: (" << _current << ", " << _total << ")\n";
        } else {
            std::cout << "last progress: none\n";
        }
        return result ? 0 : 1;
    }

private:
    std::int64_t _calls = 0;
    std::int64_t _current = 0;
    std::int64_t _total = 0;
};

}  // namespace vireth::tool
