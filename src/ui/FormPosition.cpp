/*
 * Applies and saves per-window layout files named after the window's objectName under
 * FormsDesignPosition. Each handled control has a section, named by its objectName or "wmp" for a
 * marked media player, with left, top, width and height on a 1024 by 768 design grid. Loading
 * scales these values to the screen and first removes layouts so that the positions stay. Saving
 * writes every top-level window whose name starts with "frm" in the same format, with its current
 * pixel geometry. The children of a marked media player are never handled on their own, so the
 * player counts as one control.
 */
#include "ui/FormPosition.h"

#include "platform/Messages.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "platform/Log.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTreeWidget>
#include <cmath>
#include <stdexcept>

namespace {
// The dynamic property set by MarkMediaPlayer.
const char* const MediaPlayerProperty = "mediaPlayerControl";

QString SectionName(const QWidget* control) {
    return control->property(MediaPlayerProperty).toBool() ? QStringLiteral("wmp")
                                                           : control->objectName();
}

bool InsideMediaPlayer(const QWidget* control, const QWidget* window) {
    // Walks up the parents and stops at window, so a marker outside the window does not count.
    for (const QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget())
        if (w->property(MediaPlayerProperty).toBool())
            return true;
    return false;
}

// The window's handled controls, in the order they were made.
QList<QWidget*> HandledControls(QWidget* window) {
    QList<QWidget*> out;
    // findChildren returns all descendants, which are skipped when they are windows, lie inside a
    // media player, have no name or a "qt_" name, or have no kind.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || InsideMediaPlayer(w, window) || SectionName(w).isEmpty() ||
            SectionName(w).startsWith("qt_"))
            continue;
        if (ControlKind(w) != TControlKind::None)
            out << w;
    }
    return out;
}

// These kinds get the Arial family on load, keeping their size and style.
bool TakesFont(TControlKind k) {
    switch (k) {
    case TControlKind::Label:
    case TControlKind::Panel:
    case TControlKind::Edit:
    case TControlKind::ComboBox:
    case TControlKind::GroupBox:
    case TControlKind::ListView:
    case TControlKind::StringGrid:
        return true;
    default:
        return false;
    }
}

bool ResetsCursor(TControlKind k) {
    return TakesFont(k) || k == TControlKind::Shape || k == TControlKind::MediaPlayer;
}

// Nearest integer, halves to the even neighbour, in single precision as the
// files were always scaled.
int Scaled(int value, float factor) {
    // nearbyintf rounds half to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4;
    // left 100 at a factor of 1.25 gives 125.
    return static_cast<int>(std::nearbyintf(static_cast<float>(value) * factor));
}

int ReadInt(const TIniFile& ini, const QString& section, const QString& key, int defaultValue) {
    // A missing key reads as the default; text that is not an integer throws, and
    // pblLoadFormPosition catches it.
    const QString text = ini.ReadString(section, key, QString::number(defaultValue)).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error("not an integer");
    return value;
}

// Layouts would move the controls back: the file's places replace them. A
// main window keeps its own frame (central area, status bar).
void DropLayouts(QWidget* window) {
    QList<QWidget*> containers;
    // A main window keeps its own layout; only plain windows and their panels and group boxes lose
    // theirs.
    if (!qobject_cast<QMainWindow*>(window))
        containers << window;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const TControlKind kind = ControlKind(w);
        if (!w->isWindow() && !InsideMediaPlayer(w, window) &&
            (kind == TControlKind::Panel || kind == TControlKind::GroupBox))
            containers << w;
    }
    // Laid out first, parents before children, so that what the file does
    // not name (captions without a name of their own) keeps its place.
    for (QWidget* w : containers)
        if (w->layout())
            w->layout()->activate();
    // Deleting a layout leaves its widgets where the activation put them.
    for (QWidget* w : containers)
        delete w->layout();
}
} // namespace

// QLabel, QTreeWidget and QTableWidget derive from QFrame, so they are tested before the QFrame
// "shape" case; push buttons count only with a "bitbtn" name, and panels only as plain QWidgets
// named "pan…".
TControlKind ControlKind(const QWidget* c) {
    if (!c)
        return TControlKind::None;
    if (c->property(MediaPlayerProperty).toBool())
        return TControlKind::MediaPlayer;
    const QString name = c->objectName();
    if (qobject_cast<const QRadioButton*>(c))
        return TControlKind::RadioButton;
    if (qobject_cast<const QCheckBox*>(c))
        return TControlKind::CheckBox;
    if (qobject_cast<const QPushButton*>(c))
        return name.startsWith("bitbtn") ? TControlKind::BitmapButton : TControlKind::None;
    if (qobject_cast<const QLabel*>(c))
        return name.startsWith("img") ? TControlKind::Image : TControlKind::Label;
    if (qobject_cast<const QLineEdit*>(c))
        return TControlKind::Edit;
    if (qobject_cast<const QComboBox*>(c))
        return TControlKind::ComboBox;
    if (qobject_cast<const QGroupBox*>(c))
        return TControlKind::GroupBox;
    if (qobject_cast<const QTreeWidget*>(c))
        return TControlKind::ListView;
    if (qobject_cast<const QTableWidget*>(c))
        return TControlKind::StringGrid;
    if (qobject_cast<const QFrame*>(c) && name.startsWith("shape"))
        return TControlKind::Shape;
    if (name.startsWith("pan") && QString(c->metaObject()->className()) == "QWidget")
        return TControlKind::Panel;
    return TControlKind::None;
}

void MarkMediaPlayer(QWidget* playerWidget) {
    if (playerWidget)
        playerWidget->setProperty(MediaPlayerProperty, true);
}

bool pblLoadFormPosition(QWidget* window, QSize screenSize) {
    if (!window)
        return false;
    const QString path = pblAppPath("FormsDesignPosition/" + window->objectName() + ".ini");
    // Without a file the window keeps its built-in layout and false is returned.
    if (!QFileInfo::exists(path))
        return false;
    if (!screenSize.isValid()) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        // The fallback of 1024 by 768 gives both factors the value 1.
        screenSize = screen ? screen->size() : QSize(1024, 768);
    }
    // A 1920 by 1080 screen gives sx 1.875 and sy 1.40625.
    const float sx = static_cast<float>(screenSize.width()) / 1024.0f;
    const float sy = static_cast<float>(screenSize.height()) / 768.0f;
    const TIniFile ini(path);
    // Layouts are removed as soon as the file exists, even when its first value then fails to
    // parse.
    DropLayouts(window);
    try {
        const int w = Scaled(ReadInt(ini, "Form", "Width", 1024), sx);
        const int h = Scaled(ReadInt(ini, "Form", "Height", 768), sy);
        // A window of fixed size stays fixed, at the new size.
        if (window->minimumSize() == window->maximumSize())
            window->setFixedSize(w, h);
        else
            window->resize(w, h);
        for (QWidget* c : HandledControls(window)) {
            const QString section = SectionName(c);
            const int l = Scaled(ReadInt(ini, section, "left", 0), sx);
            const int t = Scaled(ReadInt(ini, section, "top", 0), sy);
            const int cw = Scaled(ReadInt(ini, section, "width", 0), sx);
            const int ch = Scaled(ReadInt(ini, section, "height", 0), sy);
            const TControlKind kind = ControlKind(c);
            if (TakesFont(kind)) {
                QFont f = c->font();
                f.setFamily("Arial");
                c->setFont(f);
            }
            if (ResetsCursor(kind))
                c->unsetCursor();
            if (kind == TControlKind::Image)
                static_cast<QLabel*>(c)->setScaledContents(true);
            c->move(l, t);
            // Labels are only moved and keep their own size.
            if (kind != TControlKind::Label) {
                // The size limits are cleared so that resize is not clamped to them.
                c->setMinimumSize(0, 0);
                c->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                c->resize(cw, ch);
            }
        }
    } catch (const std::exception& e) {
        // A value that is not a number ends the file there; what was
        // applied stays.
        qCWarning(lcSettings, "A window layout file was applied only in part: %s", e.what());
    }
    // True whenever the file existed, even when it was applied only in part.
    return true;
}

QString FormPositionText(QWidget* window) {
    // A FormName line before any section, then CRLF line endings; the classname key is written,
    // but loading does not read it.
    QString text = "FormName=" + window->objectName() +
                   "\r\n[Form]\r\nWidth=" + QString::number(window->width()) +
                   "\r\nHeight=" + QString::number(window->height()) + "\r\n";
    for (QWidget* c : HandledControls(window)) {
        // Image labels get scaled contents when saved, as they do when loaded.
        if (ControlKind(c) == TControlKind::Image)
            static_cast<QLabel*>(c)->setScaledContents(true);
        text += "[" + SectionName(c) + "]\r\nleft=" + QString::number(c->x()) +
                "\r\ntop=" + QString::number(c->y()) + "\r\nwidth=" + QString::number(c->width()) +
                "\r\nheight=" + QString::number(c->height()) +
                "\r\nclassname=" + c->metaObject()->className() + "\r\n\r\n";
    }
    return text;
}

bool pblSaveFormsPosition() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->objectName().startsWith("frm"))
            continue;
        const QString path = pblAppPath("FormsDesignPosition/" + window->objectName() + ".ini");
        // The old file is removed before the new one is written.
        QFile::remove(path);
        QFile file(path);
        const QByteArray bytes = FormPositionText(window).toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size() || !file.flush()) {
            ShowMessageBox(MsgKind::Error, nullptr, QString(),
                           "Cannot write " + path + ": " + file.errorString() +
                               "(pblSaveFormsPosition)");
            // The first failure ends the loop, so the windows after it are not saved.
            return false;
        }
        file.close();
    }
    return true;
}
