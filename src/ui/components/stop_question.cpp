#include "ui/components/stop_question.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPushButton>

#include "ui/components/message_box.h"

namespace vireth {

namespace {

struct Wording {
    const char* text;
    const char* go_on;
};

Wording wording_of(StopQuestion question) {
    switch (question) {
        case StopQuestion::DOWNLOAD:
            return {"Stop the download? It continues where it stopped next time.",
                    "Keep downloading"};
        case StopQuestion::INSTALL:
            break;
    }
    return {"Stop the installation? What is not finished is done again next time.",
            "Keep installing"};
}

}  // namespace

std::unique_ptr<QMessageBox> create_stop_question(QWidget* parent, StopQuestion question) {
    const Wording wording = wording_of(question);
    auto box = create_message_box(parent, QMessageBox::Question, "Vireth Installer",
                                  QString::fromUtf8(wording.text));
    box->setObjectName("stopQuestion");
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton* stop = box->addButton("Stop", QMessageBox::DestructiveRole);
    stop->setObjectName("stopButton");
    QPushButton* go_on = box->addButton(QString::fromUtf8(wording.go_on), QMessageBox::RejectRole);
    go_on->setObjectName("goOnButton");
    stop->setIcon(QIcon());  // as the box's own buttons: no stock icons beside the theme
    go_on->setIcon(QIcon());
    box->setDefaultButton(go_on);
    box->setEscapeButton(go_on);
    go_on->setFocus(Qt::OtherFocusReason);
    return box;
}

bool ask_to_stop(QWidget* parent, StopQuestion question) {
    const auto box = create_stop_question(parent, question);
    box->exec();
    return box->clickedButton() == box->findChild<QAbstractButton*>("stopButton");
}

}  // namespace vireth
