#include "ui/resources/styles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vireth {
namespace {

// The defaulted comparison is what makes declaration order matter, since vectors compare element
// by element.
struct Rule {
    std::string selector;
    std::vector<std::string> declarations;
    bool operator==(const Rule&) const = default;
};

// Lets GoogleTest print a differing rule as readable style text.
void PrintTo(const Rule& rule, std::ostream* out) {
    *out << rule.selector << " {";
    for (const std::string& declaration : rule.declarations) {
        *out << ' ' << declaration << ';';
    }
    *out << " }";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has no first character to cut from, and substr would throw on npos.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    // For "  a b " first is 2 and last is 4, so three characters remain: "a b".
    return text.substr(first, last - first + 1);
}

// Cuts at every semicolon, so a value must not contain one itself. Blank pieces are dropped.
std::vector<std::string> split_declarations(const std::string& text) {
    std::vector<std::string> declarations;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ';')) {
        if (!trimmed(part).empty()) {
            declarations.push_back(trimmed(part));
        }
    }
    return declarations;
}

std::string without_comments(std::string text) {
    for (auto start = text.find("/*"); start != std::string::npos; start = text.find("/*")) {
        text.erase(start, text.find("*/", start) + 2 - start);
    }
    return text;
}

// Reads a sheet the way the style engine sees it: a selector, then declarations in braces.
std::vector<Rule> parse_sheet(const QString& sheet) {
    // Comments go first, or a brace inside one would be taken for a rule.
    const std::string text = without_comments(sheet.toStdString());
    std::vector<Rule> rules;
    std::size_t position = 0;
    while (true) {
        const auto open = text.find('{', position);
        if (open == std::string::npos) {
            EXPECT_EQ(trimmed(text.substr(position)), "") << "text after the last rule";
            return rules;
        }
        // Pairs each opening brace with the next closing one, so rules must not be nested.
        const auto close = text.find('}', open);
        rules.push_back({trimmed(text.substr(position, open - position)),
                         split_declarations(text.substr(open + 1, close - open - 1))});
        position = close + 1;
    }
}

// One rule per line: "selector | declaration; declaration".
std::vector<Rule> read_rule_table(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::vector<Rule> rules;
    for (std::string line; std::getline(file, line);) {
        if (trimmed(line).empty() || line.front() == '#') {
            continue;
        }
        // Rule lines need this separator; the 3 below skips its three characters.
        const auto bar = line.find(" | ");
        rules.push_back({trimmed(line.substr(0, bar)), split_declarations(line.substr(bar + 3))});
    }
    return rules;
}

TEST(Stylesheet, HoldsTheEightySevenRulesInOrder) {
    const std::vector<Rule> expected =
        read_rule_table(VIRETH_UI_FIXTURES_DIR "/stylesheet_rules.txt");
    ASSERT_EQ(expected.size(), 87u);
    const std::vector<Rule> actual = parse_sheet(get_stylesheet());
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(actual[index], expected[index]) << "rule " << index + 1;
    }
}

TEST(Stylesheet, BuildingTwiceGivesTheSameText) {
    EXPECT_EQ(get_stylesheet(), get_stylesheet());
}

TEST(FontStylesheet, IsOneRuleNamingTheFontFamilies) {
    const std::vector<Rule> expected = {
        {"QWidget",
         {"font-family: 'Inter', 'Segoe UI', -apple-system, BlinkMacSystemFont, 'Helvetica Neue', "
          "Arial, sans-serif"}}};
    EXPECT_EQ(parse_sheet(get_font_stylesheet()), expected);
}

TEST(Tokens, KeepTheirOrderAndValues) {
    // The tokens keep the order they were written in, so first and last can be checked by
    // position.
    ASSERT_EQ(COLORS.size(), 17u);
    EXPECT_EQ(COLORS.begin()->first, "primary");
    EXPECT_EQ((COLORS.end() - 1)->first, "bg_darker");
    EXPECT_EQ(COLORS["glass_bg"], "rgba(255, 255, 255, 0.06)");
    EXPECT_EQ(SPACING["2xl"], 48);
    EXPECT_EQ(RADIUS["full"], 9999);
    EXPECT_EQ(SHADOWS["md"], "0 4px 6px -1px rgba(0, 0, 0, 0.1)");
    EXPECT_FALSE(COLORS.contains("accent"));
    EXPECT_THROW(COLORS.at("accent"), std::out_of_range);
}

}  // namespace
}  // namespace vireth
