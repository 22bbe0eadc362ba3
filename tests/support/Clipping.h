#pragma once
// Texts a window cannot show whole: labels, buttons and check boxes whose
// text needs more room than they have, in the fonts of this machine.
#include <QStringList>

class QWidget;

// One line per clipped text ("<class> '<text>': needs WxH, has WxH"); empty
// when every text fits. Hidden widgets are passed over.
QStringList ClippedTexts(QWidget* window);

// The same for the column captions of the lists and grids of a window: one
// line per caption wider than its column.
QStringList ClippedColumnCaptions(QWidget* window);
