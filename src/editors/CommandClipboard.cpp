/*
 * Copies the checked rows of a command list into the process-wide CommandClipboard and pastes them
 * into another stored list. Copy reads every row the statement returns and keeps those whose
 * CommandID matches a checked list item. Paste writes all the copies in one transaction with
 * consecutive new CommandIDs.
 */
#include "editors/CommandClipboard.h"

#include "commands/CommandRows.h"
#include "commands/Lookup.h"
#include "model/PublicVariable.h"
#include "platform/Log.h"
#include "store/Database.h"
#include "store/EditorSave.h"
#include "store/Helpers.h"

#include <QTreeWidget>
#include <stdexcept>

bool CopyCheckedCommands(QTreeWidget* lsv, const QString& sql) {
    if (!lsv || lsv->topLevelItemCount() == 0)
        return false;
    const int n = CountCheckedItems(lsv);
    if (n == 0)
        return false;
    std::vector<TControlObject> copies;
    copies.reserve(static_cast<size_t>(n));
    try {
        DBQuery1->Close();
        DBQuery1->SetSQL(sql);
        DBQuery1->Open();
        // Column 0 of each list item holds the CommandID. Each row scans the list up to the first
        // item with that ID, so an unchecked match ends the search without copying.
        for (; !DBQuery1->Eof(); DBQuery1->Next()) {
            const qint64 id = DBQuery1->FieldAsInteger("CommandID");
            for (int i = 0; i < lsv->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = lsv->topLevelItem(i);
                if (item->text(0).toLongLong() != id)
                    continue;
                if (item->checkState(0) == Qt::Checked)
                    copies.push_back(ReadControlObject(*DBQuery1));
                break;
            }
        }
        DBQuery1->Close();
    } catch (const std::runtime_error& e) {
        qCWarning(lcStore, "Copy: reading the checked commands: %s", e.what());
        DBQuery1->Close();
        return false;
    }
    // Only what was read: a row deleted since the list was shown must not
    // leave an empty command behind that a paste would send to 0/0.
    if (copies.empty())
        return false;
    // The clipboard is replaced only after the whole read succeeded.
    CommandClipboard = std::move(copies);
    return true;
}

bool PasteCommands(const TEditTarget& target, bool append, QWidget* owner) {
    if (CommandClipboard.empty() || !target.Valid())
        return false;
    return SaveInTransaction(owner, [&] {
        // Example: with a next free ID of 7 and three copies, the IDs are 7, 8 and 9. With append,
        // 7, 8 and 9 are also the sequence numbers; otherwise each copy keeps its own SequenceNo.
        qint64 next = target.NextCommandID(DBQuery1);
        for (size_t i = 0; i < CommandClipboard.size(); ++i) {
            if (i > 0)
                ++next;
            const TControlObject& c = CommandClipboard[i];
            ExecSave(DBQuery1, target.InsertCopySQL(c, next, append ? next : c.SequenceNo));
        }
    });
}
