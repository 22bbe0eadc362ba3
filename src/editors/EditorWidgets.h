#pragma once
// The small pieces every editor window is made of, built one way.
#include "editors/EditTarget.h"

#include <QColor>
#include <QString>
#include <span>

class QAbstractItemView;
class QDialog;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// A fixed-size dialog with a title bar, system menu and close box only, in
// the editors' font (Arial, 13 pixels).
void SetUpFixedDialog(QDialog* dialog, const char* name, const QString& title, int width,
                      int height);

// A button that Return does not press unless it has the focus.
QPushButton* Button(const QString& caption, const char* name, QWidget* parent);

// A label that shows a value (a show, a time point, a mode) in bold.
QLabel* ValueLabel(const char* name, QWidget* parent, const QColor& colour = QColor(0, 64, 128));

// The caption of a value label ("Total:", "Current Show:"). It is the
// value's buddy, so a screen reader announces the value under its caption
// instead of the caption alone.
QLabel* CaptionLabel(const QString& text, QLabel* value, QWidget* parent);

// Column widths of a list: factor × a tenth of the list's width, rounded,
// but never narrower than the column's caption.
void SizeColumns(QTreeView* lsv, std::span<const double> factors);

// The first selected row of a list, or null.
QTreeWidgetItem* SelectedRow(const QTreeWidget* lsv);
// Makes item the list's current and selected row and scrolls it into view.
void SelectRow(QTreeWidget* lsv, QTreeWidgetItem* item);

// A cell too narrow for its text shows the whole text as its tooltip.
void ShowCutTextsAsTips(QAbstractItemView* view);

// A large caption in Arial at the given pixel size.
QLabel* TitleLabel(const QString& text, const char* name, int pixelSize, QWidget* parent);

// The captions that say which list a command window works on: "Current
// Show:" and "Current Time Point:" with their values, or "Current mode:" and
// Play, Pause or Stop (the time point line hidden).
struct TTargetCaptions {
    QLabel* lblFirst = nullptr;
    QLabel* lblFirstValue = nullptr;
    QLabel* lblSecond = nullptr;
    QLabel* lblSecondValue = nullptr;
};
TTargetCaptions MakeTargetCaptions(QWidget* parent);
// Any other target leaves the captions as they are.
void ShowTargetCaptions(const TTargetCaptions& c, const TEditTarget& target,
                        const QString& showName, const QString& timePointText);

// The row at the foot of a dialog: the default button (saveCaption, with the
// save icon when withIcon) and "Close", which rejects the dialog.
QHBoxLayout* SaveCloseRow(QDialog* dialog, QPushButton** save, QPushButton** close,
                          const QString& saveCaption = "Save", bool withIcon = true);
