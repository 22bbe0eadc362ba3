#include "playback/FullScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kIdleHideMs = 3000;
}

TFullScreen::TFullScreen(QWidget* view, QWidget* video, QWidget* controls, QObject* parent)
    : QObject(parent), view_(view), video_(video), controls_(controls) {
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(kIdleHideMs);
    connect(idle_, &QTimer::timeout, this, &TFullScreen::HideControls);
    Watch(view);
    Watch(video);
    for (QWidget* inner : video->findChildren<QWidget*>())
        Watch(inner);
}

void TFullScreen::Watch(QWidget* widget) {
    widget->installEventFilter(this);
    // Movement without a button pressed brings the controls back.
    widget->setMouseTracking(true);
}

void TFullScreen::SetIdleHideMs(int ms) {
    idle_->setInterval(ms);
}

bool TFullScreen::IsOn() const {
    return view_ && view_->isFullScreen();
}

void TFullScreen::Set(bool on) {
    if (!view_ || on == IsOn())
        return;
    switching_ = true;
    if (on) {
        // A view inside another window goes full screen as a window of its
        // own and returns to its place afterwards.
        embedded_ = !view_->isWindow();
        if (embedded_)
            view_->setWindowFlag(Qt::Window, true);
        else
            normalState_ = view_->windowState();
        // Without a window manager the full-screen state is only a wish:
        // cover the screen explicitly as well.
        if (QScreen* screen = view_->screen())
            view_->setGeometry(screen->geometry());
        view_->showFullScreen();
        view_->raise();
        view_->activateWindow();
        ShowControls();
    } else {
        if (embedded_)
            LeaveWindow();
        else {
            view_->setWindowState(normalState_ & ~Qt::WindowFullScreen);
            view_->show();
        }
        ShowControls();
    }
    switching_ = false;
    switched_.start();
    emit Switched();
}

void TFullScreen::LeaveWindow() {
    embedded_ = false;
    view_->setWindowState(view_->windowState() & ~Qt::WindowFullScreen);
    view_->setWindowFlag(Qt::Window, false);
    view_->show();
    if (QWidget* host = view_->parentWidget()) {
        if (host->layout())
            host->layout()->activate();
    }
}

// Shows the controls and, in full screen, starts counting the mouse's rest.
void TFullScreen::ShowControls() {
    if (controlsHidden_) {
        controlsHidden_ = false;
        if (controls_)
            controls_->show();
        if (view_)
            view_->unsetCursor();
    }
    if (IsOn())
        idle_->start();
    else
        idle_->stop();
}

void TFullScreen::HideControls() {
    if (!IsOn() || controlsHidden_ || !view_)
        return;
    // Someone is about to press a button there.
    if (controls_ && controls_->underMouse()) {
        idle_->start();
        return;
    }
    controlsHidden_ = true;
    if (controls_)
        controls_->hide();
    view_->setCursor(Qt::BlankCursor);
}

bool TFullScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        ShowControls();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched != view_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ShowControls();
            // A show started by a double click in the list goes full screen
            // between its two clicks; the second then lands on the picture.
            const bool startedElsewhere =
                switched_.isValid() && switched_.elapsed() < QApplication::doubleClickInterval();
            if (!startedElsewhere)
                Set(!IsOn());
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Keys pressed anywhere in the view end up here unless taken.
        if (watched == view_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && IsOn()) {
            Set(false);
            return true;
        }
        break;
    case QEvent::WindowStateChange:
        // Full screen ended by the window manager rather than by the player.
        if (watched == view_ && !switching_) {
            if (embedded_ && !view_->isFullScreen())
                LeaveWindow();
            ShowControls();
            emit Switched();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
