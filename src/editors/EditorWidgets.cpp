/*
 * Builds the small widgets every editor dialog is made of: the fixed dialog setup, buttons, bold
 * value labels with buddied captions, column sizing, list selection helpers, the Save/Close row
 * and the captions naming the edited list. Each builder creates its widget under the given parent
 * with the given object name and returns it; the caller places it in its own layout.
 * ShowCutTextsAsTips hangs an event filter, owned by the view, on the view's viewport, so tooltip
 * events over cells are answered with the cell's full text. ShowTargetCaptions only fills and
 * hides labels that MakeTargetCaptions made, so it must come after it.
 */
#include "editors/EditorWidgets.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

namespace {
// Parented to the view, so Qt deletes the filter together with the view it watches.
class TCutTextTips : public QObject {
  public:
    explicit TCutTextTips(QAbstractItemView* view) : QObject(view), view_(view) {}

  protected:
    // Only ToolTip events are handled; every other event passes through untouched. Returning true
    // keeps the view's own tooltip handling from running for the cells decided here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        const auto* help = static_cast<QHelpEvent*>(event);
        // The filter sits on the viewport, so the event's position is already in the viewport
        // coordinates that indexAt expects.
        const QModelIndex index = view_->indexAt(help->pos());
        // A tooltip of the cell's own goes first.
        if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
            return QObject::eventFilter(watched, event);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = view_->visualRect(index);
        // No tip for empty text or for text that fits: a size hint of 100 px in a 120 px cell
        // hides any tip still showing and consumes the event; a hint of 180 px falls through and
        // shows the tip.
        if (text.isEmpty() || view_->sizeHintForIndex(index).width() <= cell.width()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // Passing the cell's rectangle keeps the tip up only while the mouse stays inside that
        // cell.
        QToolTip::showText(help->globalPos(), text, view_->viewport(), cell);
        return true;
    }

  private:
    QAbstractItemView* view_;
};
} // namespace

void SetUpFixedDialog(QDialog* dialog, const char* name, const QString& title, int width,
                      int height) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A fixed size fixes the list widths that SizeColumns later derives from the dialog's layout.
    dialog->setFixedSize(width, height);
    // The windows' design font, for every control that does not name its own:
    // one family throughout, whatever the desktop's default is.
    QFont arial("Arial");
    arial.setPixelSize(13);
    dialog->setFont(arial);
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // A cramped row widens its window rather than cut a caption short.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

QLabel* ValueLabel(const char* name, QWidget* parent, const QColor& colour) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // colour.name() gives the "#rrggbb" form, so the style sheet sets colour and weight whatever
    // the palette is.
    l->setStyleSheet(QString("color: %1; font-weight: bold;").arg(colour.name()));
    return l;
}

QLabel* CaptionLabel(const QString& text, QLabel* value, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // The caption's object name follows its value's: "lblTotal" gives "lblTotalCaption".
    l->setObjectName(value->objectName() + "Caption");
    l->setBuddy(value);
    return l;
}

void SizeColumns(QTreeView* lsv, std::span<const double> factors) {
    // The list's width at call time counts, so callers size columns only after layout has set it.
    // Example: a 600 px list gives a unit of 60 px, so factor 1.3 asks for 78 px; a caption that
    // needs 90 px gets 90.
    const double unit = lsv->width() * 0.1;
    for (size_t i = 0; i < factors.size(); ++i) {
        const int column = static_cast<int>(i);
        lsv->setColumnWidth(
            column, qMax(qRound(unit * factors[i]), lsv->header()->sectionSizeHint(column)));
    }
}

void ShowCutTextsAsTips(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new TCutTextTips(view));
}

QLabel* TitleLabel(const QString& text, const char* name, int pixelSize, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f("Arial");
    f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

QHBoxLayout* SaveCloseRow(QDialog* dialog, QPushButton** save, QPushButton** close,
                          const QString& saveCaption, bool withIcon) {
    *save = withIcon ? new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogSaveButton),
                                       saveCaption, dialog)
                     : new QPushButton(saveCaption, dialog);
    (*save)->setObjectName(("bitbtn" + saveCaption).toLatin1().constData());
    (*save)->setDefault(true);
    *close = Button("Close", "bitbtnClose", dialog);
    QObject::connect(*close, &QPushButton::clicked, dialog, &QDialog::reject);
    // The row has no parent yet; the layout the caller adds it to takes ownership.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*save);
    row->addWidget(*close);
    return row;
}

// Both lines start with the time point texts; ShowTargetCaptions relabels the first line for a
// player-state list.
TTargetCaptions MakeTargetCaptions(QWidget* parent) {
    TTargetCaptions c;
    c.lblFirst = new QLabel("Current Show:", parent);
    c.lblFirst->setObjectName("lblFirst");
    c.lblFirstValue = ValueLabel("lblFirstValue", parent);
    c.lblFirst->setBuddy(c.lblFirstValue);
    c.lblSecond = new QLabel("Current Time Point:", parent);
    c.lblSecond->setObjectName("lblSecond");
    c.lblSecondValue = ValueLabel("lblSecondValue", parent);
    c.lblSecond->setBuddy(c.lblSecondValue);
    return c;
}

void ShowTargetCaptions(const TTargetCaptions& c, const TEditTarget& target,
                        const QString& showName, const QString& timePointText) {
    if (!target.Valid())
        return;
    // Only a time point list has a second key, so the second line shows only then.
    const bool timePoint = target.EditTarget == 1;
    c.lblSecond->setVisible(timePoint);
    c.lblSecondValue->setVisible(timePoint);
    if (timePoint) {
        c.lblFirst->setText("Current Show:");
        c.lblFirstValue->setText(showName);
        c.lblSecondValue->setText(timePointText);
    } else {
        // The first caption is switched back and forth, since the same labels can be reused for
        // another target.
        c.lblFirst->setText("Current mode:");
        c.lblFirstValue->setText(target.ModeName());
    }
}

QTreeWidgetItem* SelectedRow(const QTreeWidget* lsv) {
    // The first item selectedItems returns; an empty selection gives null.
    const QList<QTreeWidgetItem*> rows = lsv->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

void SelectRow(QTreeWidget* lsv, QTreeWidgetItem* item) {
    // The item is dereferenced, so it must not be null.
    lsv->setCurrentItem(item);
    item->setSelected(true);
    lsv->scrollToItem(item);
}
