#pragma once
// The command pane shared by the Show Settings and the Play/Pause/Stop
// windows: the checkable command list, its total, the buttons and the popup
// menu, and the actions both windows offer on a stored command list. Each
// window places the widgets in its own layout, checks its own preconditions
// and then calls the action here; its own texts come in as data.
#include "editors/EditTarget.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QWidget;
class TQuery;

struct TCommandPaneTexts {
    QString CopyCaption;   // "Copy Checked CMD" / "Copy checked CMD"
    QString DeleteCaption; // "Delete Checked CMD" / "Delete..."
    // The delete question, given the number of checked rows.
    std::function<QString(int checked)> DeleteQuestion;
    // Column width factors, in tenths of the list's width.
    std::array<double, 10> ColumnFactors;
};

// The selected row keeps its highlight when the list loses the focus.
void KeepSelectionVisible(QTreeWidget* lsv);

class TCommandPane : public QObject {
    Q_OBJECT
  public:
    TCommandPane(QWidget* owner, TCommandPaneTexts texts);

    QTreeWidget* lsvCommands = nullptr;
    QLabel* lblTotalCMD = nullptr;
    QPushButton* bitbtnSelectAll = nullptr;
    QPushButton* bitbtnDeselectAll = nullptr;
    QPushButton* bitbtnCopySelectedCMD = nullptr;
    QPushButton* bitbtnPasteCMD = nullptr;
    QPushButton* bitbtnAddCMD = nullptr;
    QPushButton* bitbtnModifyCommand = nullptr;
    QPushButton* bitbtnDeleteCommand = nullptr;
    QMenu* popmenuCMD = nullptr;

    // The ten columns, sized from the list's present width.
    void SetupColumns();
    // Replaces the rows with the target's stored list (FillCommandListView on
    // query) and shows their number.
    void Load(TQuery* query, const TEditTarget& target);
    void Clear();
    bool Empty() const;

    void CheckAll();
    void UncheckAll();

    // Asks and deletes the checked rows of target, top to bottom, stopping at
    // the first statement that fails. True when every row went (the caller
    // then reloads); false when nothing was asked, the user declined, or a
    // statement failed (then nothing is reloaded: the rows deleted stay
    // deleted).
    bool DeleteChecked(const TEditTarget& target);

    // Opens the Add Commands dialog for target; true when it added commands
    // (the caller then reloads).
    bool AddCommands(const TEditTarget& target, const QString& showName,
                     const QString& timePointText);
    // Opens the grid editor on the checked rows (all rows when none is
    // checked; nothing on an empty list); true when it saved.
    bool EditChecked(const TEditTarget& target, const QString& showName,
                     const QString& timePointText);

    // The Copy button in the window-text colour, as at the start of every copy.
    void ResetCopyColour();
    // Copies the checked rows of target into CommandClipboard and turns the
    // Copy button green; emptyMessage when the list is empty.
    void CopyChecked(const TEditTarget& target, const QString& emptyMessage);
    // Pastes CommandClipboard into target (appending when the list has rows);
    // true when it went in (the caller then reloads).
    bool Paste(const TEditTarget& target);

    // Sends the target's stored list on site, in SequenceNo order with the
    // pause after each command, read through query. Blocks the GUI thread for
    // the sum of the pauses, as every list that goes on the bus does.
    static void Preview(TQuery* query, const TEditTarget& target);

  private:
    QWidget* owner_;
    TCommandPaneTexts texts_;
};
