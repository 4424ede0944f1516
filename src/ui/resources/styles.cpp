/*
 * Turns the design tokens into Qt style sheet text. Each write_ function appends the rules of one
 * widget family to a SheetWriter, and get_stylesheet runs them in a fixed order over a single
 * writer to build the application sheet. themed and color_text give widgets with sheets or colours
 * of their own the same tokens, so a changed value reaches both routes. A name found in neither
 * COLORS nor SHADES throws std::out_of_range while the text is being built, so a mistyped token
 * yields no sheet at all.
 */
#include "ui/resources/styles.h"

#include <QFont>
#include <QRegularExpression>
#include <QWidget>

#include <initializer_list>
#include <string>
#include <string_view>

namespace vireth {
namespace {

// COLORS is searched first, so a name added to both tables would take its value from there. The
// result is a std::string so that a literal can be joined to it with +.
std::string color(std::string_view name) {
    return std::string(COLORS.contains(name) ? COLORS.at(name) : SHADES.at(name));
}

std::string pixels(int value) {
    return std::to_string(value) + "px";
}

// Collects rules as text in call order, which is the order Qt weighs them in. rule("QLabel",
// {"border: none"}) appends "QLabel {", an indented "border: none;", then "}" and a blank line.
// Nothing is checked, and the semicolon is added here, so declarations come without one.
class SheetWriter {
public:
    void rule(std::string_view selector, std::initializer_list<std::string> declarations) {
        _text.append(selector).append(" {\n");
        for (const std::string& declaration : declarations) {
            _text.append("    ").append(declaration).append(";\n");
        }
        _text.append("}\n\n");
    }

    QString text() const { return QString::fromStdString(_text); }

private:
    std::string _text;
};

// The first rule gives every variant its shape; the others only colour it. A button held down
// under the mouse matches both :hover and :pressed, which are equally specific, so :pressed has to
// come later or its fill would never show. The hover and pressed rules name only a background: the
// text colour carries over from the variant's own rule.
void write_button_rules(SheetWriter& sheet) {
    // Qt adds padding to min-height and max-height, and counts a margin inside the widget: a
    // button 44 to 48 pixels tall on screen, with 12 pixels above and below its text, has a
    // text box of 20 to 24 pixels and no margin (layouts space the buttons).
    sheet.rule("ModernButton",
               {"border: none", "border-radius: " + pixels(RADIUS.at("md")), "padding: 12px 24px",
                "font-weight: 500", "font-size: 14px",
                "min-height: " + pixels(BUTTON_HEIGHT - 2 * BUTTON_PADDING_Y),
                "max-height: " + pixels(BUTTON_MAX_HEIGHT - 2 * BUTTON_PADDING_Y), "margin: 0"});

    sheet.rule("ModernButton[variant=\"primary\"]",
               {"background-color: " + color("primary"), "color: " + color("text_primary")});
    sheet.rule("ModernButton[variant=\"primary\"]:hover",
               {"background-color: " + color("primary_hover")});
    sheet.rule("ModernButton[variant=\"primary\"]:pressed",
               {"background-color: " + color("primary_active")});
    sheet.rule("ModernButton[variant=\"primary\"]:disabled",
               {"background-color: " + color("zinc_700"), "color: " + color("zinc_500")});

    sheet.rule("ModernButton[variant=\"warning\"]",
               {"background-color: " + color("warning"), "color: " + color("black")});
    sheet.rule("ModernButton[variant=\"warning\"]:hover",
               {"background-color: " + color("amber_hover")});
    sheet.rule("ModernButton[variant=\"warning\"]:pressed",
               {"background-color: " + color("amber_600")});
    sheet.rule("ModernButton[variant=\"warning\"]:disabled",
               {"background-color: " + color("zinc_700"), "color: " + color("zinc_500")});

    sheet.rule("ModernButton[variant=\"secondary\"]",
               {"background-color: " + color("secondary"), "color: " + color("text_primary")});
    sheet.rule("ModernButton[variant=\"secondary\"]:hover",
               {"background-color: " + color("secondary_hover")});
    sheet.rule("ModernButton[variant=\"secondary\"]:pressed",
               {"background-color: " + color("zinc_500")});
    // One shade darker than the other variants' disabled fill: zinc_700 is #3f3f46, the same value
    // as secondary, so with it the button would keep its enabled background.
    sheet.rule("ModernButton[variant=\"secondary\"]:disabled",
               {"background-color: " + color("zinc_800"), "color: " + color("zinc_600")});

    sheet.rule("ModernButton[variant=\"destructive\"]",
               {"background-color: " + color("error"), "color: " + color("text_primary")});
    sheet.rule("ModernButton[variant=\"destructive\"]:hover",
               {"background-color: " + color("red_700")});
    sheet.rule("ModernButton[variant=\"destructive\"]:pressed",
               {"background-color: " + color("red_800")});
    sheet.rule("ModernButton[variant=\"destructive\"]:disabled",
               {"background-color: " + color("zinc_700"), "color: " + color("zinc_500")});
}

void write_pill_rules(SheetWriter& sheet) {
    // Qt draws square corners for a radius larger than half the box: a fully rounded pill has
    // half its height as radius.
    sheet.rule("StatusPill", {"border-radius: " + pixels(PILL_HEIGHT / 2), "padding: 4px 12px",
                              "font-size: 11px", "font-weight: 700", "text-align: center"});
    // Dark text on the light green and amber fills (white on green read 2.3:1), white on the
    // dark red and grey ones: every pill's text at least 4.5:1.
    sheet.rule("StatusPill[status=\"OK\"]",
               {"background-color: " + color("success"), "color: " + color("black")});
    sheet.rule("StatusPill[status=\"MISSING\"]",
               {"background-color: " + color("warning"), "color: " + color("black")});
    sheet.rule("StatusPill[status=\"ERROR\"]",
               {"background-color: " + color("error"), "color: " + color("white")});
    sheet.rule("StatusPill[status=\"WAITING\"]",
               {"background-color: " + color("zinc_500"), "color: " + color("white")});
}

void write_card_rules(SheetWriter& sheet) {
    sheet.rule(
        "GlassCard",
        {"background-color: " + color("glass_bg"), "border: 1px solid " + color("glass_border"),
         "border-radius: " + pixels(RADIUS.at("lg")), "padding: 4px", "margin: 0"});
    sheet.rule("CheckCard", {"background-color: " + color("card_bg"),
                             "border: 1px solid rgba(255, 255, 255, 0.1)", "border-radius: 10px",
                             "margin: 0", "padding: 4px"});
    // The border stays 1 pixel wide in both states, so hovering changes colours without shifting
    // the card's content.
    sheet.rule("CheckCard[hoverable=\"true\"]:hover",
               {"background-color: " + color("card_hover"),
                "border: 1px solid rgba(255, 255, 255, 0.15)"});
}

void write_progress_rules(SheetWriter& sheet) {
    sheet.rule("ModernProgressBar",
               {"border: none", "background-color: rgba(255, 255, 255, 0.1)", "border-radius: 2px",
                "text-align: center", "height: 4px", "margin: 8px 0"});
    sheet.rule("ModernProgressBar::chunk",
               {"background-color: " + color("primary"), "border-radius: 2px"});
    // The property makes this selector more specific than the plain chunk rule, so red replaces
    // the primary colour while failed is true. Qt does not restyle a widget when a dynamic
    // property changes: code that sets failed, variant, status or hoverable on a widget already
    // styled must have its style polished again.
    sheet.rule("ModernProgressBar[failed=\"true\"]::chunk",
               {"background-color: " + color("error")});
}

// The plain QLabel rule reaches every label, and the styleClass rules add to it, so its padding
// still counts under their margins: a title takes 8 + 2 pixels above and below its text, 20 in
// all. A label without a styleClass gets its colour from the sheet's QWidget rule.
void write_label_rules(SheetWriter& sheet) {
    sheet.rule("QLabel", {"background-color: transparent", "border: none", "padding: 2px 0"});
    sheet.rule("QLabel[styleClass=\"title\"]",
               {"font-size: 24px", "font-weight: 700", "color: " + color("text_primary"),
                "margin: 8px 0"});
    sheet.rule("QLabel[styleClass=\"heading\"]",
               {"font-size: 18px", "font-weight: 600", "color: " + color("text_primary"),
                "margin: 6px 0"});
    sheet.rule("QLabel[styleClass=\"body\"]",
               {"font-size: 14px", "font-weight: 400", "color: " + color("text_secondary"),
                "margin: 4px 0"});
    sheet.rule("QLabel[styleClass=\"small\"]", {"font-size: 12px", "font-weight: 400",
                                                "color: " + color("text_muted"), "margin: 2px 0"});
}

void write_group_and_scroll_rules(SheetWriter& sheet) {
    sheet.rule("QGroupBox", {"background-color: transparent", "border: none", "font-weight: 600",
                             "font-size: 16px", "margin-top: 8px", "padding-top: 16px"});
    // The title is placed from the top left of the margin box, so it sits in the 8 + 16 = 24
    // pixels that the group's top margin and padding keep free above the contents.
    sheet.rule("QGroupBox::title", {"color: " + color("text_primary"), "subcontrol-origin: margin",
                                    "subcontrol-position: top left", "padding: 0 8px"});
    sheet.rule("QScrollBar:vertical",
               {"background-color: transparent", "width: 12px", "margin: 0"});
    sheet.rule("QScrollBar::handle:vertical", {"background-color: rgba(255, 255, 255, 0.2)",
                                               "border-radius: 6px", "min-height: 20px"});
    sheet.rule("QScrollBar::handle:vertical:hover", {"background-color: rgba(255, 255, 255, 0.3)"});
    // Zero height removes the arrow buttons, and the next rule clears the track beside the handle,
    // leaving the handle alone visible.
    sheet.rule("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {"height: 0px"});
    sheet.rule("QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical",
               {"background: none"});
}

void write_tooltip_rule(SheetWriter& sheet) {
    // The platform's tooltip colours read 4.35:1 on the dark theme; these read 14:1.
    sheet.rule("QToolTip",
               {"color: " + color("text_primary"), "background-color: " + color("zinc_800"),
                "border: 1px solid " + color("zinc_600"), "padding: 4px 6px"});
}

// Repeats GlassCard's fill, border and 12-pixel radius with a wider padding of 48; a new look for
// one has to be made in both.
void write_success_panel_rule(SheetWriter& sheet) {
    sheet.rule("SuccessPanel", {"background-color: " + color("glass_bg"),
                                "border: 1px solid " + color("glass_border"),
                                "border-radius: " + pixels(RADIUS.at("lg")),
                                "padding: " + pixels(SPACING.at("2xl")), "margin: 12px 0"});
}

}  // namespace

QString get_stylesheet() {
    SheetWriter sheet;
    // A type selector matches subclasses too, which is how this rule reaches InstallerWindow. It
    // compares the full class name, so plain names such as CheckCard and GlassCard match only
    // while those classes stay outside the vireth namespace.
    sheet.rule("QMainWindow", {"background-color: " + color("bg_dark")});
    // No font size here: a sheet's size replaces the sizes widgets set on their own fonts, and
    // the headings would shrink to body text. The 14-pixel body size is the base font of the
    // windows and dialogs (apply_base_font).
    sheet.rule("QWidget", {"color: " + color("text_primary"),
                           "font-family: 'Inter', 'Segoe UI', system-ui, sans-serif"});
    write_button_rules(sheet);
    write_pill_rules(sheet);
    write_card_rules(sheet);
    write_progress_rules(sheet);
    write_label_rules(sheet);
    write_group_and_scroll_rules(sheet);
    write_success_panel_rule(sheet);
    write_tooltip_rule(sheet);
    return sheet.text();
}

QString themed(std::string_view sheet) {
    // Placeholders are a token's name in braces; a style rule's own braces always hold more
    // than one word and stay as they are.
    static const QRegularExpression PLACEHOLDER(QStringLiteral("\\{([a-z0-9_]+)\\}"));
    QString text = QString::fromUtf8(sheet.data(), static_cast<qsizetype>(sheet.size()));
    QString result;
    qsizetype copied = 0;
    // Copies the text between placeholders, then the value, and moves on past the closing brace.
    // In "color: {text_muted};" the match spans 7 to 19: "color: " is copied, "#a1a1aa" added, and
    // the ";" from 19 on is left to the final return, which also returns a sheet without
    // placeholders whole.
    for (auto matches = PLACEHOLDER.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        result += text.mid(copied, match.capturedStart() - copied);
        result += color_text(match.captured(1).toStdString());
        copied = match.capturedEnd();
    }
    return result + text.mid(copied);
}

QString color_text(std::string_view name) {
    const std::string_view value = COLORS.contains(name) ? COLORS.at(name) : SHADES.at(name);
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Starts from the widget's current font so that family and weight survive; the pixel size replaces
// a size given in points.
void apply_base_font(QWidget* widget) {
    QFont base = widget->font();
    base.setPixelSize(BASE_FONT_PIXELS);
    widget->setFont(base);
}

// Set on a widget, this takes precedence over the application sheet's font family, and the QWidget
// selector covers its children as well.
QString get_font_stylesheet() {
    SheetWriter sheet;
    sheet.rule("QWidget", {"font-family: 'Inter', 'Segoe UI', -apple-system, BlinkMacSystemFont, "
                           "'Helvetica Neue', Arial, sans-serif"});
    return sheet.text();
}

}  // namespace vireth
