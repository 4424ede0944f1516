/*
 * Builds a card with one pair of radio buttons for each installable requirement and hands the
 * choices out as a list of requirements with their modes. The constructor creates all rows and
 * then connects them; each later toggle stores the row's mode before it emits overrides_changed,
 * so a slot that calls get_overrides already sees the new choice. Each show fits and centres the
 * card over its parent again. Closing only hides it, so the choices last as long as the object
 * does.
 */
#include "ui/components/test_overrides_panel.h"

#include <QHBoxLayout>

#include <algorithm>

#include "ui/components/fit_height.h"

using vireth::OverrideMode;

namespace {

constexpr int PANEL_WIDTH = 400;
constexpr int INSET = 24;
constexpr int SPACING = 20;
// Over a window shorter than the panel: enough to keep the rows apart.
constexpr int SHORT_INSET = 12;
constexpr int SHORT_SPACING = 6;

}  // namespace

TestOverridesPanel::TestOverridesPanel(QWidget* parent) : GlassCard(false, parent) {
    _setup_ui();
}

void TestOverridesPanel::_setup_ui() {
    setObjectName("testOverridesPanel");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(INSET, INSET, INSET, INSET);
    layout->setSpacing(SPACING);

    auto* title = new QLabel(QStringLiteral("🧪 Test Overrides"), this);
    title->setObjectName("titleLabel");
    QFont title_font = title->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title->setFont(title_font);
    layout->addWidget(title);

    auto* subtitle = new QLabel("Simulate missing components for testing UI flows", this);
    subtitle->setObjectName("subtitleLabel");
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    for (const vireth::Requirement requirement : vireth::installable_requirements()) {
        _rows.push_back(_create_override_row(requirement));
        layout->addLayout(_create_override_row_layout(_rows.back()));
    }
    // Connected only now, so that checking the initial choices emits nothing.
    for (std::size_t index = 0; index < _rows.size(); ++index) {
        // Only the auto button is watched. In an exclusive pair either choice flips it once, so a
        // click on the other button gives one signal rather than two. The slot keeps the row's
        // index, which stays right wherever the vector holds its elements.
        connect(_rows[index].auto_button, &QRadioButton::toggled, this,
                [this, index](bool auto_checked) {
                    _rows[index].mode =
                        auto_checked ? OverrideMode::AUTO : OverrideMode::FORCE_MISSING;
                    emit overrides_changed();
                });
    }

    _close_button = new ModernButton("Close", "secondary", this);
    _close_button->setObjectName("closeButton");
    _close_button->setFixedHeight(36);
    connect(_close_button, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(_close_button);

    // Comes last because the height depends on the content, so every row and the button must be in
    // the layout by now.
    vireth::fit_height_to_content(this, PANEL_WIDTH);
}

void TestOverridesPanel::showEvent(QShowEvent* event) {
    GlassCard::showEvent(event);
    QWidget* over = parentWidget();
    // Without a parent there is nothing to measure against, and the panel keeps the size it got at
    // construction.
    if (!over) {
        return;
    }
    const auto fit = [this](int inset, int spacing) {
        layout()->setContentsMargins(inset, inset, inset, inset);
        layout()->setSpacing(spacing);
        vireth::fit_height_to_content(this, PANEL_WIDTH);
    };
    // The roomy spacing is put back first, since an earlier show over a short window may have left
    // the tight one. The tight one saves 24 pixels in the vertical margins and 14 in each gap
    // between items.
    fit(INSET, SPACING);
    if (height() > over->height()) {
        fit(SHORT_INSET, SHORT_SPACING);
    }
    // The lower bound keeps the top edge in view when even the tight panel is too tall: a panel of
    // 560 over a parent of 500 would land at -30 and is put at 0.
    move((over->width() - width()) / 2, std::max(0, (over->height() - height()) / 2));
}

TestOverridesPanel::OverrideRow TestOverridesPanel::_create_override_row(
    vireth::Requirement requirement) {
    const vireth::RequirementInfo& info = vireth::requirement_info(requirement);
    const char* key = info.key;
    // The widgets belong to the panel and the row merely points at them, so rows can be returned
    // and stored by value.
    OverrideRow row{requirement};
    row.label = new QLabel(QString::fromUtf8(info.card_title), this);
    row.label->setObjectName(QString::fromLatin1(key) + QStringLiteral("Label"));
    row.label->setProperty("styleClass", QStringLiteral("requirement"));
    row.label->setWordWrap(true);
    row.auto_button = new QRadioButton("Auto (real status)", this);
    row.auto_button->setObjectName(QString::fromLatin1(key) + QStringLiteral("Auto"));
    row.force_missing_button = new QRadioButton("Force Missing", this);
    row.force_missing_button->setObjectName(QString::fromLatin1(key) +
                                            QStringLiteral("ForceMissing"));
    row.force_missing_button->setProperty("tone", QStringLiteral("warning"));
    // One group per row: the rows are independent of each other.
    row.group = new QButtonGroup(this);
    row.group->setExclusive(true);
    row.group->addButton(row.auto_button, static_cast<int>(OverrideMode::AUTO));
    row.group->addButton(row.force_missing_button, static_cast<int>(OverrideMode::FORCE_MISSING));
    // Matches the AUTO that the row's mode starts with, so the buttons and get_overrides agree
    // before the first click.
    row.auto_button->setChecked(true);
    return row;
}

QVBoxLayout* TestOverridesPanel::_create_override_row_layout(const OverrideRow& row) {
    // Made without a parent; the addLayout call in _setup_ui hands it to the panel's layout, which
    // then owns it.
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

// Gives one entry per row, AUTO rows included, in the order of installable_requirements. It reads
// the stored modes, not the buttons.
vireth::OverrideMap TestOverridesPanel::get_overrides() const {
    vireth::OverrideMap overrides;
    for (const OverrideRow& row : _rows) {
        overrides.emplace_back(row.requirement, row.mode);
    }
    return overrides;
}
