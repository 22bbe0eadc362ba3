#pragma once
// Which stored command list an editor works on, and every statement text that
// depends on it: the commands of one time point (EditTarget 1) or one of the
// player-state lists Play, Pause and Stop (2, 3, 4). Keys are held as the
// decimal text the opener passed.
#include "model/PublicVariable.h"

#include <QString>

class TQuery;

struct TEditTarget {
    int EditTarget = 0; // 1 time point, 2 Play, 3 Pause, 4 Stop; anything else: no list
    QString ShowID;
    QString TimePointID;

    static TEditTarget TimePoint(const QString& showID, const QString& timePointID) {
        return {1, showID, timePointID};
    }
    static TEditTarget PlayerState(int mode) { return {mode, QString(), QString()}; }
    // As the openers pass it: the keys count only for a time point.
    static TEditTarget Of(int editTarget, const QString& showID, const QString& timePointID) {
        return editTarget == 1 ? TimePoint(showID, timePointID) : PlayerState(editTarget);
    }

    bool Valid() const { return EditTarget >= 1 && EditTarget <= 4; }
    // "CommandsForShow", "CommandsForPlay", "CommandsForPause", "CommandsForStop".
    QString Table() const;
    // "Play", "Pause", "Stop" for the player-state lists, else empty.
    QString ModeName() const;
    // Where new CommandIDs are counted: per time point, or the whole table.
    QString ScopeCondition() const;

    // The list as the editor windows show it, in SequenceNo order.
    QString ListSQL() const;
    // The list as a copy reads it.
    QString CopySQL() const;
    QString DeleteSQL(const QString& commandID) const;
    // A placeholder command (kind 3, address 0/0) numbered n.
    QString InsertPlaceholderSQL(const QString& n) const;
    // A pasted command under a new CommandID and sequence number.
    QString InsertCopySQL(const TControlObject& c, qint64 commandID, qint64 sequenceNo) const;

    // A command as the grid editor writes it back.
    QString UpdateSQL(const QString& commandID, const QString& type, const QString& sequenceNo,
                      const QString& remark, const QString& subnetID, const QString& deviceID,
                      const QString& first, const QString& second, const QString& third,
                      const QString& delayMS) const;

    // The next free CommandID of the list's scope (pblGetMaxIndex). Throws
    // std::runtime_error when the highest stored one is not a whole number:
    // numbering on from 0 would collide with the commands already there.
    qint64 NextCommandID(TQuery* query) const;
};
