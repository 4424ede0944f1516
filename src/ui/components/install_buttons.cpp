#include "ui/components/install_buttons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/resources/styles.h"

namespace {

constexpr int MINIMUM_HEIGHT = 130;
constexpr int ROW_SPACING = 8;
constexpr int BUTTON_SPACING = 12;

ModernButton* make_button(const QString& text, const char* variant, const char* name,
                          QWidget* parent) {
    auto* button = new ModernButton(text, variant, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

InstallButtons::InstallButtons(QWidget* parent)
    : QWidget(parent),
      _auto_install_btn(
          make_button(QStringLiteral("⚡ Auto Install All"), "primary", "autoInstallButton", this)),
      _install_vc_btn(make_button("Install VC++", "warning", "installVcButton", this)),
      _install_dx_btn(make_button("Install DirectX", "warning", "installDxButton", this)),
      _download_client_btn(
          make_button("Download Game Client", "secondary", "downloadClientButton", this)),
      _exit_btn(make_button("Exit", "destructive", "exitButton", this)) {
    setObjectName("buttonContainer");
    setMinimumHeight(MINIMUM_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ROW_SPACING);

    auto* first_row = new QHBoxLayout();
    first_row->addWidget(_auto_install_btn);
    layout->addLayout(first_row);

    auto* second_row = new QHBoxLayout();
    second_row->setSpacing(BUTTON_SPACING);
    second_row->addWidget(_install_vc_btn);
    second_row->addWidget(_install_dx_btn);
    layout->addLayout(second_row);

    auto* third_row = new QHBoxLayout();
    third_row->setSpacing(BUTTON_SPACING);
    _download_client_btn->setFixedHeight(vireth::BUTTON_HEIGHT);
    _exit_btn->setFixedHeight(vireth::BUTTON_HEIGHT);
    third_row->addWidget(_download_client_btn, 1);
    third_row->addWidget(_exit_btn, 1);
    layout->addLayout(third_row);
    // Fewer rows than the area's minimum height leaves room below them, not between them.
    layout->addStretch();

    connect(_auto_install_btn, &QPushButton::clicked, this, &InstallButtons::auto_install_clicked);
    connect(_install_vc_btn, &QPushButton::clicked, this,
            &InstallButtons::install_vcredist_clicked);
    connect(_install_dx_btn, &QPushButton::clicked, this, &InstallButtons::install_directx_clicked);
    connect(_download_client_btn, &QPushButton::clicked, this,
            &InstallButtons::download_client_clicked);
    connect(_exit_btn, &QPushButton::clicked, this, &InstallButtons::exit_clicked);
}

void InstallButtons::show_for_missing(bool vcruntime, bool directx, bool game_files,
                                      bool anything) {
    _install_vc_btn->setVisible(vcruntime);
    _install_dx_btn->setVisible(directx);
    _download_client_btn->setVisible(game_files);
    _auto_install_btn->setVisible(anything);
}

void InstallButtons::set_install_enabled(bool enabled) {
    for (ModernButton* button :
         {_auto_install_btn, _install_vc_btn, _install_dx_btn, _download_client_btn}) {
        button->setEnabled(enabled);
    }
}

void InstallButtons::set_exit_enabled(bool enabled) {
    _exit_btn->setEnabled(enabled);
}
