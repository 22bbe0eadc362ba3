/*
 * Installs a handler that appends each box to messages and returns Ok for boxes that ask nothing.
 * Questions take answers from the front of the queue.
 */
#include "support/MessageRecorder.h"

#include <QStringList>

MessageRecorder::MessageRecorder() {
    SetMessageHandler([this](MsgKind kind, const QString& title, const QString& text) {
        messages.push_back({kind, title, text});
        if (kind != MsgKind::Question && kind != MsgKind::YesNo)
            return QMessageBox::Ok;
        if (answers.empty())
            return QMessageBox::No;
        auto a = answers.front();
        answers.pop_front();
        return a;
    });
}

MessageRecorder::~MessageRecorder() {
    // The handler captures this, so it is removed before the recorder goes.
    SetMessageHandler({});
}

QStringList MessageRecorder::texts() const {
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}
