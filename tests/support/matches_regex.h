#pragma once
// MatchesRegex that reads the same POSIX extended patterns on every system. GoogleTest's own
// regular expressions on Windows are a small subset without bracket expressions, groups or
// counted repeats, so there the standard library's matches the pattern instead.

#include <gmock/gmock.h>

#ifdef _WIN32
#include <regex>
#include <string>
#endif

namespace vireth::test_support {

#ifdef _WIN32
MATCHER_P(MatchesRegex, pattern,
          std::string(negation ? "doesn't match" : "matches") + " regular expression \"" +
              std::string(pattern) + "\"") {
    return std::regex_match(std::string(arg), std::regex(pattern, std::regex::extended));
}
#else
using ::testing::MatchesRegex;
#endif

}  // namespace vireth::test_support
