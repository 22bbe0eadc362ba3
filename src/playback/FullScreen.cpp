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
    : QObject(parent), m_view(view), m_video(video), m_controls(controls) {
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(kIdleHideMs);
    connect(m_idle, &QTimer::timeout, this, &TFullScreen::HideControls);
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
    m_idle->setInterval(ms);
}

bool TFullScreen::IsOn() const {
    return m_view && m_view->isFullScreen();
}

void TFullScreen::Set(bool on) {
    if (!m_view || on == IsOn())
        return;
    m_switching = true;
    if (on) {
        // A view inside another window goes full screen as a window of its
        // own and returns to its place afterwards.
        m_embedded = !m_view->isWindow();
        if (m_embedded)
            m_view->setWindowFlag(Qt::Window, true);
        else
            m_normalState = m_view->windowState();
        // Without a window manager the full-screen state is only a wish:
        // cover the screen explicitly as well.
        if (QScreen* screen = m_view->screen())
            m_view->setGeometry(screen->geometry());
        m_view->showFullScreen();
        m_view->raise();
        m_view->activateWindow();
        ShowControls();
    } else {
        if (m_embedded)
            LeaveWindow();
        else {
            m_view->setWindowState(m_normalState & ~Qt::WindowFullScreen);
            m_view->show();
        }
        ShowControls();
    }
    m_switching = false;
    m_switched.start();
    emit Switched();
}

void TFullScreen::LeaveWindow() {
    m_embedded = false;
    m_view->setWindowState(m_view->windowState() & ~Qt::WindowFullScreen);
    m_view->setWindowFlag(Qt::Window, false);
    m_view->show();
    if (QWidget* host = m_view->parentWidget()) {
        if (host->layout())
            host->layout()->activate();
    }
}

// Shows the controls and, in full screen, starts counting the mouse's rest.
void TFullScreen::ShowControls() {
    if (m_controlsHidden) {
        m_controlsHidden = false;
        if (m_controls)
            m_controls->show();
        if (m_view)
            m_view->unsetCursor();
    }
    if (IsOn())
        m_idle->start();
    else
        m_idle->stop();
}

void TFullScreen::HideControls() {
    if (!IsOn() || m_controlsHidden || !m_view)
        return;
    // Someone is about to press a button there.
    if (m_controls && m_controls->underMouse()) {
        m_idle->start();
        return;
    }
    m_controlsHidden = true;
    if (m_controls)
        m_controls->hide();
    m_view->setCursor(Qt::BlankCursor);
}

bool TFullScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        ShowControls();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched != m_view && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ShowControls();
            // A show started by a double click in the list goes full screen
            // between its two clicks; the second then lands on the picture.
            const bool startedElsewhere =
                m_switched.isValid() && m_switched.elapsed() < QApplication::doubleClickInterval();
            if (!startedElsewhere)
                Set(!IsOn());
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Keys pressed anywhere in the view end up here unless taken.
        if (watched == m_view && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            IsOn()) {
            Set(false);
            return true;
        }
        break;
    case QEvent::WindowStateChange:
        // Full screen ended by the window manager rather than by the player.
        if (watched == m_view && !m_switching) {
            if (m_embedded && !m_view->isFullScreen())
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
