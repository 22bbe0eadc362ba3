#pragma once
// The Show Settings window: the show list, the time points of the current
// show beside the window's own player, and the commands of the current time
// point. Every change goes to the database at once; ShowDataChanged tells the
// main window to reload its show list afterwards.
// ShowSetup.cpp builds the window; the show list is in ShowSetup_Shows.cpp,
// the time points and their commands in ShowSetup_TimePoints.cpp.
#include "editors/EditTarget.h"

#include <QDialog>
#include <QString>

class IPlayer;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCommandPane;

class TfrmShowSetup : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmShowSetup(QWidget* parent = nullptr);
    ~TfrmShowSetup() override;

    void LoadShowList(bool keepNoSelection);
    void LoadTimePoints(const QString& showID);
    void LoadCommands(const QString& showID, const QString& timePointID);
    void OpenTimePoint();
    void PreviewTimePoint();
    void StopPlayer(bool freePlayer);
    bool RequireShow();
    // RequireShow, and a time point of the current show open; otherwise
    // "Please select the time point first!".
    bool RequireTimePoint();
    bool ShowNameExists(bool add, const QString& name, const QString& showID) const;

    // Button and menu actions.
    void lsvShowClick();
    void bitbtnAddShowClick();
    void bitbtnEditShowClick();
    void bitbtnDeleteShowClick();
    void bitbtnPauseAndAddTimePointClick();
    void bitbtnEditTimePointClick();
    void bitbtnDeleteTimePointClick();
    void bitbtnAddCMDClick();
    void bitbtnModifyCommandClick();
    void bitbtnDeleteCommandClick();
    void bitbtnCopySelectedCMDClick();
    void bitbtnPasteCMDClick();

    // The time point whose commands the command pane shows; Valid() is
    // false while no time point of the current show is open.
    TEditTarget CurrentTarget() const;

    QString CurrentShowID;
    QString CurrentShowName;
    QString CurrentShowURL;
    QString CurrentTimePointID;
    QString CurrentTimePointCaption;
    QString CurrentTimePointRemark;

    // The media the window's player was last given; the placeholder after
    // the current show was deleted.
    QString PlayerMediaPath;
    static const QString PlaceholderMediaPath;

    // The window's own player.
    IPlayer* wmp = nullptr;
    TCommandPane* CommandPane = nullptr;

  public slots:
    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Marks the shows whose media file is missing.
    void CheckMedia();

  private:
    // Each widget's object name is its member's name.
    QLabel* lblCurShow = nullptr;
    QLabel* lblTotalShow = nullptr;
    QTreeWidget* lsvShow = nullptr;
    QPushButton* bitbtnAddShow = nullptr;
    QPushButton* bitbtnEditShow = nullptr;
    QPushButton* bitbtnDeleteShow = nullptr;
    QMenu* popmenuShow = nullptr;

    QLabel* lblCurTimePoint = nullptr;
    QLabel* lblTotalTimePoint = nullptr;
    QCheckBox* chkOnsiteOutput = nullptr;
    QPushButton* bitbtnEditTimePoint = nullptr;
    QPushButton* bitbtnDeleteTimePoint = nullptr;
    QWidget* panPlayer = nullptr;
    QPushButton* bitbtnPauseAndAddTimePoint = nullptr;
    QTreeWidget* lsvTimePoint = nullptr;
    QMenu* popmenuTimePoint = nullptr;

    void BuildComponents();
    void SetupColumns();
    void SizeColumns();
    // Makes the selected time point of the current show the current one and
    // lists its commands (OpenTimePoint without the preview); false when no
    // time point of the current show is selected.
    bool TakeSelectedTimePoint();
    // True when the time point named by CurrentTimePointID is the one shown
    // for the current show (not one left over from another show).
    bool TimePointOpen() const;
    // The selected row's caption of lsvShow, or empty.
    QString SelectedShowID() const;
    void PausePlayerIfPlaying();
    // After a show or time point is gone, nothing may still point at it.
    void ForgetCurrentShow();
    void ForgetCurrentTimePoint();

    bool columnsSized_ = false;
};

