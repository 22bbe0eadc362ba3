#include "platform/Messages.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QWidget>

namespace {
Q_LOGGING_CATEGORY(lcMessages, "cuelark.messages")

MessageHandler& handler() {
    static MessageHandler h;
    return h;
}
} // namespace

void SetMessageHandler(MessageHandler h) {
    handler() = std::move(h);
}

QMessageBox::StandardButton ShowMessageBox(MsgKind kind, QWidget* owner, const QString& title,
                                           const QString& text) {
    if (handler())
        return handler()(kind, title, text);

    QMessageBox box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (kind) {
    case MsgKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgKind::Plain:
    case MsgKind::Application:
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Said once the box waits for its answer: a box nobody sees (a second
    // copy started by a service) holds the program, and its log tells why.
    QMetaObject::invokeMethod(
        &box,
        [&box] { qCInfo(lcMessages, "waiting for an answer to: %s", qPrintable(box.text())); },
        Qt::QueuedConnection);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
