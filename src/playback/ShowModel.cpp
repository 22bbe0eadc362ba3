/*
 * Fills the global Shows table and a tree view from the Show table, with each show's name and URL
 * read from the show settings file. It also loads one show's time points and their commands on
 * demand. Both routines share the global DBQuery1, and the loader also DBQuery2, and each closes a
 * query before reusing it, so neither may run while a caller is still walking those queries. The
 * list must be refreshed before time points are loaded, because the loader finds its entry by
 * ShowID among the entries the refresh left.
 */
#include "playback/ShowModel.h"

#include "commands/CommandRows.h"
#include "model/PublicVariable.h"
#include "platform/FaultReport.h"
#include "platform/Log.h"
#include "store/Database.h"
#include "store/IniFile.h"

#include <QLabel>
#include <QTreeWidget>

#include <unordered_map>

namespace {
// Reads one key of the show settings file, or yields an empty string when no such file is loaded,
// so a show without settings still gets its row.
QString ShowIniValue(const QString& section, const QString& key) {
    return ShowIniFile ? ShowIniFile->ReadString(section, key, QString()) : QString();
}
} // namespace

void RefreshShowList(QTreeWidget* lsvShow, QLabel* lblTotal) {
    try {
        DBQuery1->Close();
        DBQuery1->SetSQL("select * from Show order by SequenceNo");
        DBQuery1->Open();
        lsvShow->clear();
        // Resizing keeps the entries already below the new count, with their loaded time points;
        // only their ID, URL and switch fields are rewritten below. When the list shrinks from 5
        // to 3 shows, entries 3 and 4 are dropped.
        Shows.resize(static_cast<size_t>(DBQuery1->RecordCount()));
        lblTotal->setText(QString::number(DBQuery1->RecordCount()));
        // i and the record cursor advance together, so Shows[i] matches the i-th row of the
        // ordered result, whose count sized the vector above.
        for (size_t i = 0; !DBQuery1->Eof(); ++i, DBQuery1->Next()) {
            const QString s = DBQuery1->FieldAsString("ShowID");
            const QString url = ShowIniValue(s, "URL");
            auto* item = new QTreeWidgetItem(lsvShow);
            item->setText(0, ShowIniValue(s, "ShowName"));
            item->setText(1, s);
            TShow& show = Shows[i];
            show.ShowID = static_cast<int32_t>(DBQuery1->FieldAsInteger("ShowID"));
            show.URL = url;
            show.ActivedUniversalSwitch =
                static_cast<uint8_t>(DBQuery1->FieldAsInteger("ActivedUniversalSwitch"));
            show.UniversalSwitchID =
                static_cast<uint8_t>(DBQuery1->FieldAsInteger("UniversalSwitchID"));
        }
        DBQuery1->Close();
        // Cleared only when every row went in; an exception skips it and leaves the flag as it
        // was.
        ShowDataChanged = false;
    } catch (const std::exception& e) {
        qCWarning(lcStore, "The show list was loaded only in part: %s", e.what());
    }
}

bool LoadShowTimePoints(const QString& showID) {
    bool ok = false;
    // A ShowID that is not a number, like one no entry has, loads nothing and still reports
    // success.
    const int id = showID.toInt(&ok);
    if (!ok)
        return true;
    TShow* show = nullptr;
    for (TShow& s : Shows) {
        if (s.ShowID == id) {
            show = &s;
            break;
        }
    }
    if (!show)
        return true;
    try {
        // Filled aside and put in place whole: a failed load leaves what
        // the show had.
        std::vector<TTimePoint> timePoints;
        DBQuery1->Close();
        DBQuery1->SetSQL("select * from TimePoint where ShowID=" + showID +
                         " order by SecondOfTimePoint ");
        DBQuery1->Open();
        timePoints.resize(static_cast<size_t>(DBQuery1->RecordCount()));
        // Where each time point went, by its ID (unique within a show).
        std::unordered_map<int32_t, size_t> byID;
        byID.reserve(timePoints.size());
        if (!DBQuery1->Eof()) {
            const int pointID = DBQuery1->FieldIndex("TimePointID");
            const int second = DBQuery1->FieldIndex("SecondOfTimePoint");
            const int remark = DBQuery1->FieldIndex("Remark");
            for (size_t j = 0; !DBQuery1->Eof(); ++j, DBQuery1->Next()) {
                TTimePoint& tp = timePoints[j];
                tp.TimePointID = static_cast<int32_t>(DBQuery1->FieldAsInteger(pointID));
                tp.SecondOfTimePoint = static_cast<int32_t>(DBQuery1->FieldAsInteger(second));
                tp.Remark = DBQuery1->FieldAsString(remark);
                tp.Commands.clear();
                // emplace keeps the first index when an ID repeats, so all commands for that ID go
                // to the earlier point.
                byID.emplace(tp.TimePointID, j);
            }
        }
        DBQuery1->Close();

        // All of the show's commands in one statement rather than one per
        // time point. It walks the same (ShowID, TimePointID, SequenceNo)
        // index as the per-point statement, so each point's commands come in
        // the same order, ties included.
        DBQuery2->Close();
        DBQuery2->SetSQL("select * from CommandsForShow where ShowID=" + showID +
                         " order by TimePointID, SequenceNo");
        DBQuery2->Open();
        if (!DBQuery2->Eof()) {
            const TCommandColumns columns(*DBQuery2, true);
            const int point = DBQuery2->FieldIndex("TimePointID");
            for (; !DBQuery2->Eof(); DBQuery2->Next()) {
                // Commands whose TimePointID has no point in this show are dropped.
                const auto at = byID.find(static_cast<int32_t>(DBQuery2->FieldAsInteger(point)));
                if (at != byID.end())
                    timePoints[at->second].Commands.push_back(
                        ReadControlObject(*DBQuery2, columns));
            }
        }
        DBQuery2->Close();
        // Moved in only after both queries have been read completely, so an error thrown earlier
        // leaves the previous time points in place.
        show->TimePoints = std::move(timePoints);
        show->TimePointsLoadFailed = false;
        return true;
    } catch (const EDatabaseError& e) {
        DBQuery1->Close();
        DBQuery2->Close();
        show->TimePointsLoadFailed = true;
        const QString text = QStringLiteral("Show %1's time points were not loaded: %2")
                                 .arg(showID, QString::fromUtf8(e.what()));
        qCWarning(lcStore, "%s", qPrintable(text));
        ReportFault(text);
        return false;
    }
}
