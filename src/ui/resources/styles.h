#pragma once
// Design tokens and the one application style sheet built from them. Widgets paint nothing of
// their own and carry no sheets of their own: the sheet selects them by class name, object name
// and the dynamic properties `variant`, `status`, `hoverable`, `failed`, `tone`, `fallback`,
// `styleClass` and `withoutWindow`. The main window carries it, and so do the dialogs that may
// show without the window (the administrator dialog, the message boxes).

#include <QString>

class QWidget;

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vireth {

// A read-only table of named tokens that keeps the order in which the tokens are defined.
template <typename Value, std::size_t Size>
class TokenTable {
public:
    using Entry = std::pair<std::string_view, Value>;

    constexpr explicit TokenTable(const std::array<Entry, Size>& entries) : _entries(entries) {}

    constexpr const Value& at(std::string_view name) const {
        for (const Entry& entry : _entries) {
            if (entry.first == name) {
                return entry.second;
            }
        }
        throw std::out_of_range("Unknown design token: " + std::string(name));
    }
    constexpr const Value& operator[](std::string_view name) const { return at(name); }
    constexpr bool contains(std::string_view name) const {
        for (const Entry& entry : _entries) {
            if (entry.first == name) {
                return true;
            }
        }
        return false;
    }
    constexpr std::size_t size() const { return Size; }
    constexpr auto begin() const { return _entries.begin(); }
    constexpr auto end() const { return _entries.end(); }

private:
    std::array<Entry, Size> _entries;
};

inline constexpr TokenTable<std::string_view, 17> COLORS({{
    {"primary", "#4f46e5"},
    {"primary_hover", "#4338ca"},
    {"primary_active", "#3730a3"},
    {"success", "#22c55e"},
    {"warning", "#f59e0b"},
    {"error", "#dc2626"},
    {"secondary", "#3f3f46"},
    {"secondary_hover", "#52525b"},
    {"glass_bg", "rgba(255, 255, 255, 0.06)"},
    {"glass_border", "rgba(255, 255, 255, 0.15)"},
    {"card_bg", "rgba(0, 0, 0, 0.25)"},
    {"card_hover", "rgba(255, 255, 255, 0.08)"},
    {"text_primary", "#ffffff"},
    {"text_secondary", "#d4d4d8"},
    {"text_muted", "#a1a1aa"},
    {"bg_dark", "#18181b"},
    {"bg_darker", "#0a0a0b"},
}});

// Whole pixels.
inline constexpr TokenTable<int, 6> SPACING({{
    {"xs", 4},
    {"sm", 8},
    {"md", 16},
    {"lg", 24},
    {"xl", 32},
    {"2xl", 48},
}});

// Whole pixels.
inline constexpr TokenTable<int, 5> RADIUS({{
    {"sm", 6},
    {"md", 8},
    {"lg", 12},
    {"xl", 16},
    {"full", 9999},
}});

// CSS box-shadow texts; Qt's style sheets know no shadows, so no rule uses them.
inline constexpr TokenTable<std::string_view, 3> SHADOWS({{
    {"sm", "0 1px 2px 0 rgba(0, 0, 0, 0.05)"},
    {"md", "0 4px 6px -1px rgba(0, 0, 0, 0.1)"},
    {"lg", "0 10px 15px -3px rgba(0, 0, 0, 0.1)"},
}});

// Shades the widgets use beside the colour tokens, from the same palettes (Tailwind's zinc,
// indigo, red and amber scales): muted greys, disabled states, hover and pressed states, and
// the light accents that stay readable on the dark background.
inline constexpr TokenTable<std::string_view, 18> SHADES({{
    {"zinc_100", "#f4f4f5"},
    {"zinc_500", "#71717a"},
    {"zinc_600", "#52525b"},
    {"zinc_700", "#3f3f46"},
    {"zinc_800", "#27272a"},
    {"indigo_400", "#818cf8"},
    {"red_400", "#f87171"},
    {"red_500", "#ef4444"},
    {"red_700", "#b91c1c"},
    {"red_800", "#991b1b"},
    {"amber_hover", "#ea9009"},
    {"amber_600", "#d97706"},
    {"black", "#000000"},
    {"error_text", "#f87171"},  // red 400: 6.7:1 on the window, where #CC0000 gave 3:1
    {"white", "#ffffff"},
    // The progress bar's graphics, each at least 3:1 against what it meets: the track 3.1:1
    // against the window, the fill 3.3:1 and the failed fill 3.4:1 against the track (indigo
    // 500 on the old 10 % white track read 2.1:1, the track 1.3:1 on the window).
    {"progress_track", "#66666e"},
    {"progress_fill", "#b8c2fd"},
    {"progress_failed", "#fdb4b4"},
}});

// A colour token's or shade's value as text, for a style sheet or a QColor.
QString color_text(std::string_view name);

// Sizes on screen that the sheet and the widgets share, in whole pixels.
inline constexpr int BASE_FONT_PIXELS = 14;   // body text
inline constexpr int BUTTON_HEIGHT = 44;      // a button's height on screen...
inline constexpr int BUTTON_MAX_HEIGHT = 48;  // ...and the most it may grow to
inline constexpr int BUTTON_PADDING_Y = 12;   // space above and below a button's text
inline constexpr int PILL_HEIGHT = 24;        // the status pills' fixed height

// The application style sheet, built anew from the tokens on every call. The rules' order
// matters: among equally specific selectors the later rule wins.
QString get_stylesheet();

// Gives a window or dialog the 14-pixel body font that its widgets inherit unless they set a
// size of their own.
void apply_base_font(QWidget* widget);

// A one-rule sheet naming the font families; kept for callers that style a lone widget.
QString get_font_stylesheet();

}  // namespace vireth
