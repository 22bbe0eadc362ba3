#pragma once
// The Add/Edit Show dialog: a show's media file, name, sequence number and
// universal-switch binding. Save writes the Show row and the show's section of
// Show.ini, sets DialogSaved and closes.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmShowSetup;

class TfrmAddEditShow : public QDialog {
    Q_OBJECT
  public:
    // showSetup: the open Show Settings window, whose list decides whether a
    // name is taken.
    explicit TfrmAddEditShow(TfrmShowSetup* showSetup);

    // mode 1 adds a show, 2 edits the show with that ID.
    void SetMode(int mode, const QString& showID = QString());

    void chkActiveUniversalSwitchClick();
    void bitbtnOpenFileClick();
    void bitbtnSaveClick();

    int EditMode = 1;
    QString EditShowID;

    // Where the media dialog opens: the folder of the media chosen last in
    // this run, else that of the show's own media, else the user's Videos
    // folder, else the home folder (the first of them that exists).
    QString MediaStartFolder() const;
    // Common video and audio files, then all files.
    static const QString MediaFilter;

  private:
    // Each widget's object name is its member's name.
    QLabel* lblTitle = nullptr;
    QLineEdit* editPath = nullptr;
    QPushButton* bitbtnOpenFile = nullptr;
    QLineEdit* editShowName = nullptr;
    QLineEdit* editSequenceNo = nullptr;
    QCheckBox* chkActiveUniversalSwitch = nullptr;
    QLabel* lblUniversalSwitchID = nullptr;
    QLineEdit* editUniversalSwitchID = nullptr;
    QLabel* lblFileName = nullptr;
    QPushButton* bitbtnSave = nullptr;
    QPushButton* bitbtnClose = nullptr;

    void ShowSwitchNumber(bool on);

    TfrmShowSetup* showSetup_;
};
