#include "ui/components/open_log_button.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include "engine/core/logger.h"
#include "engine/core/seam.h"

namespace vireth {

namespace {

Seam<LocalFileOpener>& opener_seam() {
    static Seam<LocalFileOpener> seam;
    return seam;
}

bool open_with_desktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace

void set_local_file_opener(LocalFileOpener opener) {
    opener_seam().replace(std::move(opener));
}

OpenLogButton::OpenLogButton(QWidget* parent)
    : ModernButton(QString::fromLatin1(OPEN_LOG_TEXT), QStringLiteral("secondary"), parent) {
    setAccessibleDescription(QStringLiteral("Opens the installer's log file"));
    connect(this, &QPushButton::clicked, this, &OpenLogButton::_open);
}

void OpenLogButton::set_failure(const QString& log_path, const QString& failure_text) {
    _log_path = log_path;
    _failure_text = failure_text;
    setText(QString::fromLatin1(OPEN_LOG_TEXT));
}

void OpenLogButton::_open() {
    const auto logger = get_logger();
    logger->info("User clicked Open log");
    if (!_log_path.isEmpty() &&
        opener_seam().call(open_with_desktop, QUrl::fromLocalFile(_log_path))) {
        return;
    }
    logger->warn("Could not open the log {}; its path and the failure were copied",
                 _log_path.isEmpty() ? std::string("(none was written)") : _log_path.toStdString());
    QGuiApplication::clipboard()->setText(_log_path + QStringLiteral("\n") + _failure_text);
    setText(QString::fromLatin1(LOG_PATH_COPIED_TEXT));
}

}  // namespace vireth
