#pragma once
// The Play/Pause/Stop Settings window: the three command lists that go out
// when the player plays, pauses or stops, one at a time by mode.
#include "editors/EditTarget.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TCommandPane;

class TfrmPlaySetup : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmPlaySetup(QWidget* parent = nullptr);

    // Shows the stored list of mode 2 (Play), 3 (Pause) or 4 (Stop).
    void LoadList(int mode);
    void Preview();

    void bitbtnAddCMDClick();
    void bitbtnModifyCommandClick();
    void bitbtnDeleteCommandClick();
    void bitbtnCopySelectedCMDClick();
    void bitbtnPasteCMDClick();

    TEditTarget Target() const { return TEditTarget::PlayerState(Mode); }

    int Mode = 2;
    TCommandPane* CommandPane = nullptr;

  private:
    // Each widget's object name is its member's name.
    QRadioButton* rdobtnPlay = nullptr;
    QRadioButton* rdobtnPause = nullptr;
    QRadioButton* rdobtnStop = nullptr;
    QCheckBox* chkOnsiteOutput = nullptr;
    QGroupBox* grpCommands = nullptr;
};
