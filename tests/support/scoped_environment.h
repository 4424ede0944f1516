#pragma once
// Sets an environment variable for the length of a test, where the C runtime and every child
// process see it.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace vireth::test_support {

class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : _name(std::move(name)) {
        if (const char* old = std::getenv(_name.c_str())) {
            _old = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(_old.value_or("")); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::string& value) const {
#ifdef _WIN32
        ::_putenv_s(_name.c_str(), value.c_str());
#else
        ::setenv(_name.c_str(), value.c_str(), 1);
#endif
    }

    std::string _name;
    std::optional<std::string> _old;
};

}  // namespace vireth::test_support
