#pragma once
// The Edit Current Time Point dialog: moves a time point to another moment
// (hours, minutes, seconds) and changes its remark.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmModifyCurTimePoint : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmModifyCurTimePoint(QWidget* parent = nullptr);

    void SetTimePoint(const QString& showID, const QString& showName, const QString& remark,
                      const QString& timePointID);
    void bitbtnSaveClick();

    QString ShowID;
    QString TimePointID;

  private:
    // Each widget's object name is its member's name.
    QLabel* lblCurShow = nullptr;
    QLineEdit* editHour = nullptr;
    QLineEdit* editMinute = nullptr;
    QLineEdit* editSecond = nullptr;
    QLineEdit* editRemark = nullptr;
    QPushButton* bitbtnSave = nullptr;
    QPushButton* bitbtnClose = nullptr;
};
