#pragma once
// The Add Commands dialog: appends a number of placeholder commands (kind 3,
// address 0/0) to one stored command list, to be filled in with the grid
// editor afterwards.
#include "editors/EditTarget.h"
#include "editors/EditorWidgets.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class Tfrmsettings_Add_object : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrmsettings_Add_object(QWidget* parent = nullptr);

    void SetTarget(int editTarget, const QString& showID, const QString& showName,
                   const QString& timePointID, const QString& timePointText);
    void bitbtnAddClick();

    TEditTarget Target;

  private:
    // Each widget's object name is its member's name.
    QLabel* lblTitle = nullptr;
    // lblFirst, lblFirstValue, lblSecond, lblSecondValue.
    TTargetCaptions Captions;
    QLineEdit* editQTY = nullptr;
    QPushButton* bitbtnAdd = nullptr;
    QPushButton* bitbtnClose = nullptr;
};
