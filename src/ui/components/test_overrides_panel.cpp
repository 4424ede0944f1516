#include "ui/components/test_overrides_panel.h"

#include <QHBoxLayout>

using vireth::OverrideMode;

TestOverridesPanel::TestOverridesPanel(QWidget* parent) : GlassCard(false, parent) {
    _setup_ui();
}

void TestOverridesPanel::_setup_ui() {
    setStyleSheet(
        "TestOverridesPanel { background-color: #27272a; border: 1px solid #3f3f46; "
        "border-radius: 12px; }");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* title = new QLabel(QStringLiteral("🧪 Test Overrides"), this);
    QFont title_font = title->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setStyleSheet("color: #ffffff; background: transparent; border: none;");
    layout->addWidget(title);

    auto* subtitle = new QLabel("Simulate missing components for testing UI flows", this);
    subtitle->setStyleSheet(
        "color: #a1a1aa; font-size: 11pt; background: transparent; border: none;");
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    vc_row = _create_override_row("VC++ 2015-2022 Redistributable", override_vc);
    dx_row = _create_override_row("DirectX 9 Runtime", override_dx);
    game_row = _create_override_row("Game Files (main.exe)", override_game);
    for (const OverrideRow* row : {&vc_row, &dx_row, &game_row}) {
        layout->addLayout(_create_override_row_layout(*row));
    }
    // Connected only now, so that checking the initial choices emits nothing.
    connect(vc_row.auto_button, &QRadioButton::toggled, this, &TestOverridesPanel::_on_vc_changed);
    connect(dx_row.auto_button, &QRadioButton::toggled, this, &TestOverridesPanel::_on_dx_changed);
    connect(game_row.auto_button, &QRadioButton::toggled, this,
            &TestOverridesPanel::_on_game_changed);

    layout->addStretch();
    close_button = new ModernButton("Close", "secondary", this);
    close_button->setFixedHeight(36);
    connect(close_button, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(close_button);

    setFixedSize(400, 350);
}

TestOverridesPanel::OverrideRow TestOverridesPanel::_create_override_row(const QString& text,
                                                                         OverrideMode mode) {
    OverrideRow row;
    row.label = new QLabel(text, this);
    row.label->setStyleSheet(
        "color: #d4d4d8; font-size: 12pt; font-weight: 500; background: transparent; "
        "border: none;");
    row.auto_button = new QRadioButton("Auto (real status)", this);
    row.auto_button->setStyleSheet("color: #ffffff; background: transparent;");
    row.force_missing_button = new QRadioButton("Force Missing", this);
    row.force_missing_button->setStyleSheet("color: #f59e0b; background: transparent;");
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
        {"vcruntime", override_vc},
        {"directx", override_dx},
        {"game_files", override_game},
    };
}

void TestOverridesPanel::_set_mode(OverrideMode& mode, bool auto_checked) {
    mode = auto_checked ? OverrideMode::AUTO : OverrideMode::FORCE_MISSING;
    emit overrides_changed();
}

void TestOverridesPanel::_on_vc_changed(bool auto_checked) {
    _set_mode(override_vc, auto_checked);
}

void TestOverridesPanel::_on_dx_changed(bool auto_checked) {
    _set_mode(override_dx, auto_checked);
}

void TestOverridesPanel::_on_game_changed(bool auto_checked) {
    _set_mode(override_game, auto_checked);
}
