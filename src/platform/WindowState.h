#pragma once
class QWidget;

// Maximises a window. Where no window manager does it (a kiosk session, a
// virtual screen), the window takes the screen's free area itself.
void MaximiseWindow(QWidget* window);
