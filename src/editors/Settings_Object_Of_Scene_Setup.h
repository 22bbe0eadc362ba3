#pragma once
// The Modify Commands window: the commands checked in the opener's list, one
// grid row each. The cells are never typed into; a row of editors is laid
// over the selected row and each writes its cell back when the user leaves
// it. Changed rows are marked and written back by Save, one UPDATE each.
// The overlay editors are in Settings_Object_Of_Scene_Setup_Editors.cpp.
#include "editors/EditTarget.h"
#include "editors/EditorWidgets.h"

#include <QDialog>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
enum class TParamPicker;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

class TfrmSettings_Object_Of_Scene_Setup : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSettings_Object_Of_Scene_Setup(QWidget* parent = nullptr);

    // source: the opener's command list; its checked rows are loaded.
    void LoadCheckedCommands(QTreeWidget* source, int editTarget, int count, const QString& showID,
                             const QString& showName, const QString& timePointID,
                             const QString& timePointText);

    void CommitPendingEdits();
    void HideAllEditors();
    // Lays the editors over data row (1-based) and fills them; below 1 or past
    // the last row hides them.
    void SelectCell(int column, int row);
    bool SaveChangedRows();
    void bitbtnSaveClick();

    // Which editors a kind shows, and how a kind's parameter cells read
    // (row 0: every data row).
    void ShowEditorsForType(int t);
    // The list a kind's second parameter is picked from.
    QComboBox* PickerList(TParamPicker picker) const;
    void NormaliseParameterCells(int t, int row);

    // Data rows are 1 .. RowCount() - 1, as in the header-row numbering.
    int RowCount() const;
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);

    // One mark per data row, in order: 1 when the row changed since the last
    // save, else 0.
    std::vector<uint8_t> DirtyRows;

  public slots:
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    TEditTarget Target;
    // The data row the editors are laid over; 0 while none is.
    int EditRow = 0;

    // Each widget's object name is its member's name.
    QLabel* lblTitle = nullptr;
    // lblFirst, lblFirstValue, lblSecond, lblSecondValue.
    TTargetCaptions Captions;
    QCheckBox* chkIsSynSubNetID = nullptr;
    QCheckBox* chkSynDeviceID = nullptr;
    QCheckBox* chkSynKind = nullptr;
    QCheckBox* chkModifyPara3 = nullptr;
    QCheckBox* chkSynDelay = nullptr;
    QTableWidget* strgrd = nullptr;
    QLineEdit* seOrderID = nullptr;
    QLineEdit* editRemark = nullptr;
    QLineEdit* editSubNetID = nullptr;
    QLineEdit* editDeviceID = nullptr;
    QLineEdit* editFirstPara = nullptr;
    QLineEdit* editSecondPara = nullptr;
    QLineEdit* editDelay = nullptr;
    QComboBox* cboType = nullptr;
    QComboBox* cboSwitchStatus = nullptr;
    QComboBox* cboCurtainStatus = nullptr;
    QComboBox* cboAlarmType = nullptr;
    QComboBox* cboSecurityMode = nullptr;
    QWidget* panRunTime = nullptr;
    // Holds the overlay editors over the edited row (see BuildComponents).
    QWidget* EditorStrip = nullptr;
    QLineEdit* spineditMinute = nullptr;
    QLineEdit* spineditSecond = nullptr;
    QPushButton* bitbtnSave = nullptr;
    QPushButton* bitbtnClose = nullptr;

    void BuildComponents();
    void PlaceEditors();
    // Runs the leave handler of an editor.
    void Leave(QWidget* editor);
    // Writes text into a column of the edited row and marks it, when it
    // differs from what the cell holds (compared as given).
    void WriteIfChanged(int column, const QString& text, const QString& compared);
    void Mark(int row);
    // Marks every data row and writes text into its column (synchronous edits).
    void WriteToEveryRow(int column, const QString& text);
    // Every editor laid over a row (the time panel's two boxes included).
    std::vector<QWidget*> OverlayEditors() const;
    bool IsOverlayEditor(const QWidget* w) const;
    // Whether an overlay editor belongs to the edited row's kind (its row may
    // be scrolled out of view).
    bool Shown(const QWidget* editor) const;
    bool RowsLoaded() const { return !DirtyRows.empty(); }

    void editSubNetIDChange();
    void editDeviceIDChange();
    void editDelayChange();
    void cboTypeChange();
    void RunTimeChange();

    // Set while the editors are being laid out or filled, so that the focus
    // and change events this causes do not run the handlers.
    bool placing_ = false;
};
