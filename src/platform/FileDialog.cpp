/*
 * Opens the file dialogs, unless a hook is set, in which case the hook answers with a path
 * instead.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>

namespace {
std::function<QString(const QString&)>& hook() {
    static std::function<QString(const QString&)> h;
    return h;
}
} // namespace

void SetOpenFileHook(std::function<QString(const QString&)> h) {
    hook() = std::move(h);
}

QString GetOpenFilePath(QWidget* owner, const QString& caption, const QString& filter,
                        const QString& startFolder) {
    // The hook gets only the caption; filter and folder are not passed to it.
    if (hook())
        return hook()(caption);
    return QFileDialog::getOpenFileName(owner, caption, startFolder, filter);
}

QString GetSaveFilePath(QWidget* owner, const QString& caption, const QString& filter,
                        const QString& suggestedPath) {
    if (hook())
        return hook()(caption);
    return QFileDialog::getSaveFileName(owner, caption, suggestedPath, filter);
}
