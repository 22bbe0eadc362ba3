#pragma once
// The "Bus Monitor" window: what was sent and received on the bus lately, as
// a table that can be filtered, paused, cleared and exported. Not modal; the
// program has one, shown again by every open.
#include <QWidget>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TBusMonitorModel;

class TfrmBusMonitor : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmBusMonitor(QWidget* parent = nullptr);
    ~TfrmBusMonitor() override;

    // Shows the program's monitor, made on the first call, in front.
    static TfrmBusMonitor* Open(QWidget* owner);

    // Writes the rows shown (filtered) with a header row to path; the
    // error's text, or "" when written.
    QString ExportCsv(const QString& path) const;

  private:
    void ExportCommand();
    void FollowNewRows();

    TBusMonitorModel* model_ = nullptr;
    QSortFilterProxyModel* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
};
