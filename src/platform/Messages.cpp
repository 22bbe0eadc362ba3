/*
 * Routes every message box through one function, which either hands it to an installed test
 * handler or builds a real QMessageBox whose icon and buttons are set by kind. The handler lives
 * in a function-local static, so it exists before its first use. ShowMessageBox and
 * ShowTimedMessageBox differ only in the timeout they pass, and 0 means the box waits until
 * someone answers.
 */
#include "platform/Messages.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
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

namespace {
QMessageBox::StandardButton ShowBox(MsgKind kind, QWidget* owner, const QString& title,
                                    const QString& text, int timeoutMs) {
    // When a handler is set it answers instead of any box, and the owner and timeout are ignored.
    if (handler())
        return handler()(kind, title, text);

    // Without an owner the box is parented to whichever window is active, which may be none.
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
    case MsgKind::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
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
    if (timeoutMs > 0) {
        QTimer::singleShot(timeoutMs, &box, [&box] {
            qCInfo(lcMessages, "nobody answered, so the box answers itself: %s",
                   qPrintable(box.text()));
            // Boxes with no default button, such as Error or Plain, are answered by their OK
            // button; a Question box is answered with its default No.
            if (QAbstractButton* b =
                    box.defaultButton() ? box.defaultButton() : box.button(QMessageBox::Ok))
                b->click();
        });
    }
    // exec returns the value of the standard button that was clicked, so the cast yields Yes, No,
    // Cancel or Ok.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
} // namespace

QMessageBox::StandardButton ShowMessageBox(MsgKind kind, QWidget* owner, const QString& title,
                                           const QString& text) {
    return ShowBox(kind, owner, title, text, 0);
}

QMessageBox::StandardButton ShowTimedMessageBox(MsgKind kind, QWidget* owner, const QString& title,
                                                const QString& text, int timeoutMs) {
    return ShowBox(kind, owner, title, text, timeoutMs);
}
