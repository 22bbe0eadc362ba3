#pragma once
// The Schedule window: the entries of the table Schedule (when the program
// starts, stops or pauses a show by itself), with Add, Edit and Delete; and
// the dialog that edits one entry. Every change is written to the database
// at once; the main window has the schedule read again when the window
// closes (and the schedule also sees the database file change).
#include "store/ScheduleTable.h"

#include <QDialog>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

// The shows an entry can start: ShowID and name, in SequenceNo order.
struct TScheduleShowChoice {
    int64_t ShowID = 0;
    QString Name;
};
std::vector<TScheduleShowChoice> ScheduleShowChoices();

class TfrmScheduleEntry : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmScheduleEntry(QWidget* parent = nullptr);

    // Shows an entry (ScheduleID 0: a new one, titled "Add Schedule Entry").
    void SetEntry(const TScheduleEntry& entry);
    // What the controls hold.
    TScheduleEntry Entry() const;
    // Checks the fields, writes the entry and closes; the ID written is in SavedID.
    void bitbtnSaveClick();

    int64_t SavedID = 0;

    // The shows to choose from; a new entry's show is the first of them.
    QComboBox* cboShow = nullptr;

  private:
    // Each widget's object name is its member's name.
    QLabel* lblTitle = nullptr;
    QCheckBox* chkEnabled = nullptr;
    std::array<QCheckBox*, 7> chkDays{}; // chkMonday .. chkSunday
    QTimeEdit* editTime = nullptr;
    QComboBox* cboAction = nullptr;
    QLineEdit* editRemark = nullptr;
    QPushButton* bitbtnSave = nullptr;
    QPushButton* bitbtnClose = nullptr;

    void ActionChanged();
    int64_t scheduleID_ = 0;
};

class TfrmSchedule : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSchedule(QWidget* parent = nullptr);

    // Reads the table again; the row of selectID (when given) is selected.
    void LoadList(int64_t selectID = 0);
    void bitbtnAddClick();
    void bitbtnEditClick();
    void bitbtnDeleteClick();

    // The entries as listed, row by row.
    std::vector<TScheduleEntry> Entries;
    // Something was written.
    bool Changed = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Each widget's object name is its member's name.
    QTreeWidget* lsvSchedule = nullptr;
    QLabel* lblTotal = nullptr;
    QPushButton* bitbtnAdd = nullptr;
    QPushButton* bitbtnEdit = nullptr;
    QPushButton* bitbtnDelete = nullptr;
    QPushButton* bitbtnClose = nullptr;
    QMenu* popmenuSchedule = nullptr;

    const TScheduleEntry* SelectedEntry() const;
    void UpdateButtons();
    bool columnsSized_ = false;
};

// The text of the "Action" column and of the action list.
QString ScheduleActionText(TScheduleAction action);
