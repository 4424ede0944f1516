#include "ui/resources/styles.h"

#include <QFont>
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

// The status colours: a pill's fill and text, and the dot a card shows in the fill's colour
// where its icon files are missing.
struct StatusColors {
    std::string_view status;
    std::string_view fill;
    std::string_view text;
};

// Dark text on the light green and amber fills (white on green read 2.3:1), white on the dark red
// and grey ones: every pill's text at least 4.5:1.
constexpr StatusColors STATUS_COLORS[] = {{"OK", "success", "black"},
                                          {"MISSING", "warning", "black"},
                                          {"ERROR", "error", "white"},
                                          {"WAITING", "zinc_500", "white"}};

std::string selected(std::string_view type, std::string_view property, std::string_view value) {
    return std::string(type).append("[").append(property).append("=\"").append(value).append("\"]");
}

void write_pill_rules(SheetWriter& sheet) {
    // Qt draws square corners for a radius larger than half the box: a fully rounded pill has
    // half its height as radius.
    sheet.rule("StatusPill", {"border-radius: " + pixels(PILL_HEIGHT / 2), "padding: 4px 12px",
                              "font-size: 11px", "font-weight: 700", "text-align: center"});
    for (const StatusColors& colors : STATUS_COLORS) {
        sheet.rule(selected("StatusPill", "status", colors.status),
                   {"background-color: " + color(colors.fill), "color: " + color(colors.text)});
    }
}

void write_card_rules(SheetWriter& sheet) {
    sheet.rule(
        "GlassCard",
        {"background-color: " + color("glass_bg"), "border: 1px solid " + color("glass_border"),
         "border-radius: " + pixels(RADIUS.at("lg")), "padding: 4px", "margin: 0"});
    sheet.rule("CheckCard", {"background-color: " + color("card_bg"),
                             "border: 1px solid rgba(255, 255, 255, 0.1)", "border-radius: 10px",
                             "margin: 0", "padding: 4px"});
    sheet.rule("CheckCard[hoverable=\"true\"]:hover",
               {"background-color: " + color("card_hover"),
                "border: 1px solid rgba(255, 255, 255, 0.15)"});
    for (const StatusColors& colors : STATUS_COLORS) {
        sheet.rule(selected("CheckCard QLabel#iconLabel", "fallback", colors.status),
                   {"color: " + color(colors.fill), "font-size: 20px"});
    }
    sheet.rule("CheckCard QLabel#subtitleLabel",
               {"color: " + color("text_muted"), "padding: 2px 0 0 0"});
    // The tooltip of a cut text has always been drawn in the text's colours, without a frame or
    // a fill (the text's own sheet reached it), not as the tooltip rule draws the others.
    sheet.rule("CheckCard QLabel#subtitleLabel QToolTip",
               {"color: " + color("text_muted"), "background: transparent", "border: none",
                "padding: 2px 0 0 0"});
}

void write_progress_rules(SheetWriter& sheet) {
    sheet.rule("ModernProgressBar",
               {"border: none", "background-color: " + color("progress_track"),
                "border-radius: 2px", "text-align: center", "height: 4px", "margin: 8px 0"});
    sheet.rule("ModernProgressBar::chunk",
               {"background-color: " + color("progress_fill"), "border-radius: 2px"});
    sheet.rule("ModernProgressBar[failed=\"true\"]::chunk",
               {"background-color: " + color("progress_failed")});
    // Busy without motion: the track striped with the fill, 14 pixels to a stripe pair across
    // the 470-pixel bar, and no moving chunk.
    const std::string fill = color("progress_fill");
    const std::string track = color("progress_track");
    sheet.rule(
        "ModernProgressBar[still=\"true\"]",
        {"background-color: qlineargradient(spread: repeat, x1: 0, y1: 0, x2: 0.03, y2: 0, "
         "stop: 0 " +
         fill + ", stop: 0.5 " + fill + ", stop: 0.501 " + track + ", stop: 1 " + track + ")"});
    sheet.rule("ModernProgressBar[still=\"true\"]::chunk", {"background-color: transparent"});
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

void write_success_panel_rules(SheetWriter& sheet) {
    sheet.rule("SuccessPanel", {"background-color: " + color("glass_bg"),
                                "border: 1px solid " + color("glass_border"),
                                "border-radius: " + pixels(RADIUS.at("lg")),
                                // Its 48-pixel inset is its layout's margin, which gives way on
                                // a short screen.
                                "padding: 0", "margin: 12px 0"});
    sheet.rule("SuccessPanel QLabel#subtitleLabel", {"color: " + color("text_secondary")});
    // The button rule holds a button to 44 pixels; the ready panel's two actions are 48 on screen.
    sheet.rule(
        "SuccessPanel ModernButton#launchButton, SuccessPanel ModernButton#closeInstallerButton",
        {"min-height: " + pixels(BUTTON_MAX_HEIGHT - 2 * BUTTON_PADDING_Y)});
}

void write_window_rules(SheetWriter& sheet) {
    sheet.rule("TitleBar", {"background-color: rgba(0, 0, 0, 0.3)",
                            "border-bottom: 1px solid rgba(255, 255, 255, 0.1)"});
    sheet.rule(
        "TitleBar QPushButton#developerButton",
        {"background-color: transparent", "border-radius: 16px", "border: 2px solid transparent"});
    sheet.rule("TitleBar QPushButton#developerButton:hover",
               {"background-color: rgba(239, 68, 68, 0.2)"});
    // The heart's ring while the keyboard is on it, white as the other buttons' rings; the
    // transparent border above keeps its place, so the heart does not move.
    sheet.rule("TitleBar QPushButton#developerButton:focus",
               {"border: 2px solid " + color("white")});
    // The button rule gives every button room for a line of text and its padding; the square
    // close button takes exactly its 32 pixels instead, and shows its variant's fill only when
    // hovered.
    sheet.rule("TitleBar ModernButton#closeButton",
               {"background-color: transparent", "border-radius: 4px", "font-size: 16px",
                "font-weight: bold", "padding: 0px", "margin: 0px", "min-height: 32px",
                "max-height: 32px", "border: none"});
    sheet.rule("TitleBar ModernButton#closeButton:hover", {"background-color: " + color("error")});
    // The cards paint their own glass; the area itself stays see-through.
    sheet.rule("CardsScrollArea", {"background: transparent", "border: none"});
    sheet.rule("DownloadStats QLabel", {"color: " + color("text_muted")});
    sheet.rule("QLabel#statusLabel", {"color: " + color("text_muted"), "padding: 6px 0"});
    // A short window's status line keeps 2 pixels above and below, for the cards' sake.
    sheet.rule("QLabel#statusLabel[compact=\"true\"]", {"padding: 2px 0"});
    // A failed step is named in a red light enough to read on the dark background.
    sheet.rule("QLabel#statusLabel[tone=\"failure\"]", {"color: " + color("red_400")});
    // Without the status line's own padding: the label rule's 2 pixels above and below.
    sheet.rule("QLabel#statusLabel[tone=\"architecture_error\"]",
               {"color: " + color("error_text"), "font-weight: bold", "padding: 2px 0"});
}

void write_overrides_panel_rules(SheetWriter& sheet) {
    sheet.rule("TestOverridesPanel",
               {"background-color: " + color("zinc_800"), "border: 1px solid " + color("zinc_700"),
                "border-radius: 12px"});
    sheet.rule("TestOverridesPanel QLabel#subtitleLabel",
               {"color: " + color("text_muted"), "font-size: 11pt"});
    sheet.rule("TestOverridesPanel QLabel[styleClass=\"requirement\"]",
               {"color: " + color("text_secondary"), "font-size: 12pt", "font-weight: 500"});
    // The platform's radio marks are a faint dot on this background, checked or not.
    sheet.rule("TestOverridesPanel QRadioButton::indicator",
               {"width: 12px", "height: 12px", "border-radius: 8px",
                "border: 2px solid " + color("zinc_500"), "background-color: transparent"});
    const std::string checked = color("indigo_400");
    sheet.rule("TestOverridesPanel QRadioButton::indicator:checked",
               {"border: 2px solid " + checked,
                "background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, "
                "fy: 0.5, stop: 0 " +
                    checked + ", stop: 0.55 " + checked + ", stop: 0.6 transparent)"});
    // A white ring around the choice the keyboard is on, 14:1 against the panel; the same
    // border in the panel's colour keeps every choice's place when it moves.
    sheet.rule(
        "TestOverridesPanel QRadioButton",
        {"color: " + color("text_primary"), "background: transparent",
         "border: 2px solid " + color("zinc_800"), "border-radius: 6px", "padding: 2px 4px"});
    sheet.rule("TestOverridesPanel QRadioButton:focus", {"border: 2px solid " + color("white")});
    sheet.rule("TestOverridesPanel QRadioButton[tone=\"warning\"]", {"color: " + color("warning")});
}

void write_dialog_rules(SheetWriter& sheet) {
    sheet.rule("AdminDialog",
               {"background-color: " + color("bg_dark"),
                "border: 1px solid rgba(255, 255, 255, 0.15)", "border-radius: 12px"});
    sheet.rule("AdminDialog QLabel#messageLabel", {"color: " + color("text_secondary")});
    sheet.rule("PasswordDialog", {"background-color: " + color("zinc_800"),
                                  "border: 2px solid " + color("zinc_700"), "border-radius: 12px"});
    sheet.rule("PasswordDialog QLineEdit#passwordField",
               {"background-color: " + color("bg_dark"), "border: 1px solid " + color("zinc_700"),
                "border-radius: 8px", "padding: 8px 12px", "color: " + color("text_primary"),
                "font-size: 13pt"});
    // The focused field's 2-pixel ring reads 4.8:1 against the dialog; 1 pixel less padding
    // keeps the text where it was.
    sheet.rule("PasswordDialog QLineEdit#passwordField:focus",
               {"border: 2px solid " + color("indigo_400"), "padding: 7px 11px"});
    // After a wrong attempt, focused or not: as specific as the focus rule, and after it.
    sheet.rule("PasswordDialog QLineEdit#passwordField[tone=\"error\"]",
               {"border: 2px solid " + color("error"), "padding: 8px 12px"});
}

void write_message_box_rules(SheetWriter& sheet) {
    // Without these a box takes the platform's light background, while the sheet turns every
    // text white: the box would be unreadable.
    sheet.rule("QMessageBox", {"background-color: " + color("bg_dark")});
    sheet.rule("QMessageBox QLabel",
               {"color: " + color("zinc_100"), "background: transparent", "font-size: 14px"});
    // A box shown without the window (a fatal error, a failed relaunch) has always set its
    // texts without the label rule's padding.
    sheet.rule("QMessageBox[withoutWindow=\"true\"] QLabel", {"padding: 0"});
    sheet.rule("QMessageBox QPushButton",
               {"background-color: " + color("primary"), "color: " + color("text_primary"),
                "border: none", "border-radius: 8px", "padding: 8px 20px", "min-width: 56px",
                "font-size: 14px", "font-weight: 500"});
    // The focused button's ring, as the window's buttons have one: white, 6.3:1 against the
    // button and 17:1 against the box; 2 pixels less padding keep the button's size.
    sheet.rule("QMessageBox QPushButton:focus",
               {"border: 2px solid " + color("white"), "padding: 6px 18px"});
    sheet.rule("QMessageBox QPushButton:hover", {"background-color: " + color("primary_hover")});
    sheet.rule("QMessageBox QPushButton:pressed", {"background-color: " + color("primary_active")});
}

}  // namespace

QString get_stylesheet() {
    SheetWriter sheet;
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
    write_success_panel_rules(sheet);
    write_window_rules(sheet);
    write_overrides_panel_rules(sheet);
    write_dialog_rules(sheet);
    write_message_box_rules(sheet);
    write_tooltip_rule(sheet);
    return sheet.text();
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
