/*
 * Lets a developer choose, for each installable requirement, between its real status and a forced
 * "missing". _setup_ui builds a row per requirement, stores it in _rows and only then connects the
 * radio buttons, whose toggles update the row's mode and emit overrides_changed. The signal
 * carries no data: a listener calls get_overrides to read the modes of all rows.
 */
#include "ui/components/test_overrides_panel.h"

#include <QHBoxLayout>

#include "ui/components/fit_height.h"
#include "ui/resources/styles.h"

using vireth::OverrideMode;

TestOverridesPanel::TestOverridesPanel(QWidget* parent) : GlassCard(false, parent) {
    _setup_ui();
}

void TestOverridesPanel::_setup_ui() {
    setObjectName("testOverridesPanel");
    // The radio mark is 12 pixels plus a 2-pixel border on either side, 16 across, so the radius
    // of 8 makes it a circle.
    setStyleSheet(vireth::themed(
        "TestOverridesPanel { background-color: {zinc_800}; border: 1px solid {zinc_700}; "
        "border-radius: 12px; }"
        // The platform's radio marks are a faint dot on this background, checked or not.
        "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px; "
        "border: 2px solid {zinc_500}; background-color: transparent; }"
        "QRadioButton::indicator:checked { border: 2px solid {indigo_400}; "
        "background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, "
        "stop: 0 {indigo_400}, stop: 0.55 {indigo_400}, stop: 0.6 transparent); }"
        // A white ring around the choice the keyboard is on, 14:1 against the panel; the same
        // border in the panel's colour keeps every choice's place when it moves.
        "QRadioButton { border: 2px solid {zinc_800}; border-radius: 6px; padding: 2px 4px; }"
        "QRadioButton:focus { border: 2px solid {white}; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* title = new QLabel(QStringLiteral("🧪 Test Overrides"), this);
    QFont title_font = title->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setStyleSheet(
        vireth::themed("color: {text_primary}; background: transparent; border: none;"));
    layout->addWidget(title);

    auto* subtitle = new QLabel("Simulate missing components for testing UI flows", this);
    subtitle->setStyleSheet(vireth::themed(
        "color: {text_muted}; font-size: 11pt; background: transparent; border: none;"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    for (const vireth::Requirement requirement : vireth::installable_requirements()) {
        _rows.push_back(_create_override_row(requirement));
        layout->addLayout(_create_override_row_layout(_rows.back()));
    }
    // Connected only now, so that checking the initial choices emits nothing.
    for (std::size_t index = 0; index < _rows.size(); ++index) {
        // Only the Auto button is connected: in an exclusive pair it toggles on every change, so
        // connecting both would emit twice. The lambda holds the row's index, which stays valid as
        // long as no row is removed or reordered.
        connect(_rows[index].auto_button, &QRadioButton::toggled, this,
                [this, index](bool auto_checked) {
                    // Stored before the signal, so that a listener calling get_overrides already
                    // reads the new mode.
                    _rows[index].mode =
                        auto_checked ? OverrideMode::AUTO : OverrideMode::FORCE_MISSING;
                    emit overrides_changed();
                });
    }

    _close_button = new ModernButton("Close", "secondary", this);
    _close_button->setObjectName("closeButton");
    _close_button->setFixedHeight(36);
    // Closing only hides the panel; the rows keep their modes and get_overrides goes on returning
    // them.
    connect(_close_button, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(_close_button);

    // Comes last, when every row and the button are in the layout.
    vireth::fit_height_to_content(this, 400);
}

TestOverridesPanel::OverrideRow TestOverridesPanel::_create_override_row(
    vireth::Requirement requirement) {
    const vireth::RequirementInfo& info = vireth::requirement_info(requirement);
    const char* key = info.key;
    OverrideRow row{requirement};
    row.label = new QLabel(QString::fromUtf8(info.card_title), this);
    row.label->setWordWrap(true);
    row.label->setStyleSheet(vireth::themed(
        "color: {text_secondary}; font-size: 12pt; font-weight: 500; background: transparent; "
        "border: none;"));
    row.auto_button = new QRadioButton("Auto (real status)", this);
    row.auto_button->setStyleSheet(
        vireth::themed("color: {text_primary}; background: transparent;"));
    row.auto_button->setObjectName(QString::fromLatin1(key) + QStringLiteral("Auto"));
    row.force_missing_button = new QRadioButton("Force Missing", this);
    row.force_missing_button->setObjectName(QString::fromLatin1(key) +
                                            QStringLiteral("ForceMissing"));
    row.force_missing_button->setStyleSheet(
        vireth::themed("color: {warning}; background: transparent;"));
    // One group per row: the rows are independent of each other.
    row.group = new QButtonGroup(this);
    // Radio buttons with the same parent exclude each other by default, and all of these are
    // children of the panel; without a group, a choice in one row would clear the choice in
    // another.
    row.group->setExclusive(true);
    row.group->addButton(row.auto_button, static_cast<int>(OverrideMode::AUTO));
    row.group->addButton(row.force_missing_button, static_cast<int>(OverrideMode::FORCE_MISSING));
    // Must agree with the row's default mode, AUTO, because the mode is written only when this
    // button toggles.
    row.auto_button->setChecked(true);
    return row;
}

// The returned layout has no parent yet; the caller's addLayout gives it one. The widgets already
// belong to the panel.
QVBoxLayout* TestOverridesPanel::_create_override_row_layout(const OverrideRow& row) {
    auto* row_layout = new QVBoxLayout();
    row_layout->setSpacing(8);
    row_layout->addWidget(row.label);
    auto* choices = new QHBoxLayout();
    choices->setSpacing(16);
    choices->addWidget(row.auto_button);
    choices->addWidget(row.force_missing_button);
    choices->addStretch();
    row_layout->addLayout(choices);
    return row_layout;
}

// Returns an entry for each row, also those on AUTO, so a receiver can tell that an override was
// taken back.
vireth::OverrideMap TestOverridesPanel::get_overrides() const {
    vireth::OverrideMap overrides;
    for (const OverrideRow& row : _rows) {
        overrides.emplace_back(row.requirement, row.mode);
    }
    return overrides;
}
