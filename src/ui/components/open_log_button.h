#pragma once
// "Open log", offered under a failed install's status line: it opens the log with the desktop's
// program for it (Notepad on Windows). Where nothing opens it, the log's path and the failure go
// to the clipboard instead, for a message to support, and the button says "Log path copied".

#include <functional>

#include <QString>
#include <QUrl>

#include "ui/components/modern_button.h"

namespace vireth {

inline constexpr const char* OPEN_LOG_TEXT = "Open log";
inline constexpr const char* LOG_PATH_COPIED_TEXT = "Log path copied";

// How a file is opened; true when the desktop took it. Tests put their own in place.
using LocalFileOpener = std::function<bool(const QUrl&)>;
void set_local_file_opener(LocalFileOpener opener);

class OpenLogButton : public ModernButton {
    Q_OBJECT

public:
    explicit OpenLogButton(QWidget* parent = nullptr);

    // The log to open (empty: none could be written) and the failure the status line tells,
    // which the clipboard gets with the path. Shows "Open log" again.
    void set_failure(const QString& log_path, const QString& failure_text);

private:
    void _open();

    QString _log_path;
    QString _failure_text;
};

}  // namespace vireth
