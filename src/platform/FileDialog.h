#pragma once
// The file-open and file-save dialogs. Tests install a hook that answers with a chosen path
// (or nothing, as if the user cancelled) instead of showing the dialog.
#include <QString>
#include <functional>

class QWidget;

// The full path of the file the user picked, or the empty text on cancel.
// filter uses Qt's syntax, e.g. "All (*)"; the dialog opens in startFolder.
QString GetOpenFilePath(QWidget* owner, const QString& caption, const QString& filter,
                        const QString& startFolder = QString());

// An empty hook restores the real dialog.
void SetOpenFileHook(std::function<QString(const QString& caption)> hook);

// The full path the user chose to save to, or the empty text on cancel; the
// dialog asks before an existing file is replaced. The open hook answers
// this dialog too.
QString GetSaveFilePath(QWidget* owner, const QString& caption, const QString& filter,
                        const QString& suggestedPath = QString());
