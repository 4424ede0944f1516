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
    setStyleSheet(vireth::themed(
        "TestOverridesPanel { background-color: {zinc_800}; border: 1px solid {zinc_700}; "
        "border-radius: 12px; }"
        // The platform's radio marks are a faint dot on this background, checked or not.
        "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px; "
        "border: 2px solid {zinc_500}; background-color: transparent; }"
        "QRadioButton::indicator:checked { border: 2px solid {indigo_400}; "
        "background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, "
        "stop: 0 {indigo_400}, stop: 0.55 {indigo_400}, stop: 0.6 transparent); }"));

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

    _vc_row = _create_override_row("VC++ 2015-2022 Redistributable", "vcruntime", _override_vc);
    _dx_row = _create_override_row("DirectX 9 Runtime", "directx", _override_dx);
    _game_row = _create_override_row("Game Files (main.exe)", "game_files", _override_game);
    for (const OverrideRow* row : {&_vc_row, &_dx_row, &_game_row}) {
        layout->addLayout(_create_override_row_layout(*row));
    }
    // Connected only now, so that checking the initial choices emits nothing.
    connect(_vc_row.auto_button, &QRadioButton::toggled, this, &TestOverridesPanel::_on_vc_changed);
    connect(_dx_row.auto_button, &QRadioButton::toggled, this, &TestOverridesPanel::_on_dx_changed);
    connect(_game_row.auto_button, &QRadioButton::toggled, this,
            &TestOverridesPanel::_on_game_changed);

    _close_button = new ModernButton("Close", "secondary", this);
    _close_button->setObjectName("closeButton");
    _close_button->setFixedHeight(36);
    connect(_close_button, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(_close_button);

    vireth::fit_height_to_content(this, 400);
}

TestOverridesPanel::OverrideRow TestOverridesPanel::_create_override_row(const QString& text,
                                                                         const char* key,
                                                                         OverrideMode mode) {
    OverrideRow row;
    row.label = new QLabel(text, this);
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
    row.group->setExclusive(true);
    row.group->addButton(row.auto_button, static_cast<int>(OverrideMode::AUTO));
    row.group->addButton(row.force_missing_button, static_cast<int>(OverrideMode::FORCE_MISSING));
    (mode == OverrideMode::AUTO ? row.auto_button : row.force_missing_button)->setChecked(true);
    return row;
}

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

vireth::OverrideMap TestOverridesPanel::get_overrides() const {
    return {
        {"vcruntime", _override_vc},
        {"directx", _override_dx},
        {"game_files", _override_game},
    };
}

void TestOverridesPanel::_set_mode(OverrideMode& mode, bool auto_checked) {
    mode = auto_checked ? OverrideMode::AUTO : OverrideMode::FORCE_MISSING;
    emit overrides_changed();
}

void TestOverridesPanel::_on_vc_changed(bool auto_checked) {
    _set_mode(_override_vc, auto_checked);
}

void TestOverridesPanel::_on_dx_changed(bool auto_checked) {
    _set_mode(_override_dx, auto_checked);
}

void TestOverridesPanel::_on_game_changed(bool auto_checked) {
    _set_mode(_override_game, auto_checked);
}
