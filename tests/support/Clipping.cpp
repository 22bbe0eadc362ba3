/*
 * Finds texts in a window that do not fit their widgets at their current sizes and returns one
 * readable line per clipped item, so an empty list means everything fits. Labels and buttons are
 * compared with their size hints; column captions are compared section by section in visible
 * horizontal headers. Describe formats the widget lines, giving its class, its text, the size it
 * needs and the size it has.
 */
#include "support/Clipping.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QWidget>

namespace {
// Produces lines such as "QLabel 'Name': needs 80x16, has 60x16".
QString Describe(QWidget* w, const QString& text, QSize needs) {
    return QStringLiteral("%1 '%2': needs %3x%4, has %5x%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), text)
        .arg(needs.width())
        .arg(needs.height())
        .arg(w->width())
        .arg(w->height());
}
} // namespace

QStringList ClippedTexts(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Skips widgets hidden themselves or through any ancestor up to the window, since the user
        // cannot see them.
        if (!w->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Scaled-content labels resize to fit, so they never clip.
            if (label->text().isEmpty() || label->hasScaledContents())
                continue;
            // A wrapping label may grow downward, so it clips only when the height it needs at its
            // current width exceeds what it has.
            const QSize needs = label->wordWrap()
                                    ? QSize(label->width(), label->heightForWidth(label->width()))
                                    : label->minimumSizeHint();
            if (needs.width() > label->width() || needs.height() > label->height())
                out << Describe(label, label->text(), needs);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            // A button clips when its preferred size is larger than its current size in either
            // direction.
            const QSize needs = button->sizeHint();
            if (needs.width() > button->width() || needs.height() > button->height())
                out << Describe(button, button->text(), needs);
        }
    }
    return out;
}

QStringList ClippedColumnCaptions(QWidget* window) {
    QStringList out;
    for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
        // Only visible horizontal headers with a model have captions to compare.
        if (!header->isVisibleTo(window) || header->orientation() != Qt::Horizontal ||
            !header->model())
            continue;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString text =
                header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            // A section clips when its preferred width for the caption exceeds its current width;
            // the line names the header's parent widget.
            const int needs = header->sectionSizeHint(i);
            if (!text.isEmpty() && needs > header->sectionSize(i))
                out << QStringLiteral("%1 column '%2': needs %3, has %4")
                           .arg(header->parentWidget()->objectName(), text)
                           .arg(needs)
                           .arg(header->sectionSize(i));
        }
    }
    return out;
}
