/*
 * Sets the primary screen's free area as the window's geometry first, then asks for the maximised
 * state.
 */
#include "platform/WindowState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void MaximiseWindow(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}
