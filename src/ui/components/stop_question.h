#pragma once

#include <memory>

#include <QMessageBox>

class QWidget;

namespace vireth {

// What is running when the player closes the window.
enum class StopQuestion {
    DOWNLOAD,  // a download, which keeps its part to go on from next time
    INSTALL    // an unpacking, a runtime's installer or a check of the game files
};

// The question, not yet shown ("stopQuestion", its answers "stopButton" and "goOnButton").
std::unique_ptr<QMessageBox> create_stop_question(QWidget* parent, StopQuestion question);

// Asks whether to stop; the safe answer, going on, has the focus and is what Escape and the
// box's close button give. True when the player chose to stop.
bool ask_to_stop(QWidget* parent, StopQuestion question);

}  // namespace vireth
