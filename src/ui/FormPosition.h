#pragma once
// Window geometry files: each window may take its size and the places and
// sizes of its controls from FormsDesignPosition/<window name>.ini, scaled
// from a 1024 x 768 reference screen to the screen that shows it. Applying a
// file takes the window's controls out of its layouts and places them
// absolutely; without a file the window keeps its layout as designed.
#include <QSize>
#include <QString>

class QWidget;

// The kinds of control a geometry file handles; everything else (plain
// buttons, menus, timers, dialogs, the inside of the player) is skipped both
// ways.
enum class TControlKind {
    None,
    Image,        // QLabel named img*
    RadioButton,  // QRadioButton
    BitmapButton, // QPushButton named bitbtn*
    CheckBox,     // QCheckBox
    Label,        // any other QLabel
    Panel,        // QWidget named pan*
    Shape,        // QFrame named shape*
    Edit,         // QLineEdit
    ComboBox,     // QComboBox
    GroupBox,     // QGroupBox
    ListView,     // QTreeWidget
    MediaPlayer,  // the embedded player's widget (see MarkMediaPlayer)
    StringGrid,   // QTableWidget
};

TControlKind ControlKind(const QWidget* control);

// Marks the widget a player hands its host as the window's media player
// control, named "wmp" in the geometry file.
void MarkMediaPlayer(QWidget* playerWidget);

// Applies the window's geometry file, if there is one. screenSize: the
// screen to scale to; empty for the screen that shows the window. True when
// a file was found (the window's layouts are then gone).
bool pblLoadFormPosition(QWidget* window, QSize screenSize = QSize());

// Writes the geometry files of every open window. On failure shows the
// reason in an error box and returns false; files written before stay.
bool pblSaveFormsPosition();

// The text pblSaveFormsPosition writes for one window.
QString FormPositionText(QWidget* window);
