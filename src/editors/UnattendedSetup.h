#pragma once
// The Unattended Settings dialog: section [Unattended] of System.ini, the
// show started on launch and what follows the end of a show. Save writes
// both keys, sets DialogSaved and closes.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmUnattendedSetup : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmUnattendedSetup(QWidget* parent = nullptr);

    void bitbtnSaveClick();

    QComboBox* cboStartShow = nullptr; // "(none)" first, then the shows

  private:
    // Each widget's object name is its member's name.
    QRadioButton* rdobtnAtEndStop = nullptr;
    QRadioButton* rdobtnAtEndRepeat = nullptr;
    QRadioButton* rdobtnAtEndNext = nullptr;
    QPushButton* bitbtnSave = nullptr;
    QPushButton* bitbtnClose = nullptr;
};
