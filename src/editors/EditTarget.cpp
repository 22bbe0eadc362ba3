/*
 * Builds the SQL text for one of four command tables, chosen by EditTarget. Target 1 is the show
 * commands, scoped by ShowID and TimePointID; 2 to 4 are the Play, Pause and Stop tables, each
 * holding one list. IDs and numbers are spliced in unquoted, and only Remark goes through
 * pblQuotedStr. Any other EditTarget gives an empty table name and empty list and scope texts.
 */
#include "editors/EditTarget.h"

#include "store/Helpers.h"

#include <stdexcept>

QString TEditTarget::Table() const {
    switch (EditTarget) {
    case 1:
        return "CommandsForShow";
    case 2:
        return "CommandsForPlay";
    case 3:
        return "CommandsForPause";
    case 4:
        return "CommandsForStop";
    default:
        return QString();
    }
}

// Target 1 has no mode name; only the three single-list tables do.
QString TEditTarget::ModeName() const {
    switch (EditTarget) {
    case 2:
        return "Play";
    case 3:
        return "Pause";
    case 4:
        return "Stop";
    default:
        return QString();
    }
}

// Passed to the next-index helper, so show commands are numbered separately for each show and time
// point.
QString TEditTarget::ScopeCondition() const {
    if (EditTarget == 1)
        return " where ShowID=" + ShowID + " and TimePointID=" + TimePointID;
    return QString();
}

QString TEditTarget::ListSQL() const {
    switch (EditTarget) {
    case 1:
        return "select * from CommandsForShow where ShowID=" + ShowID +
               " and TimePointID=" + TimePointID + " order by SequenceNo ";
    case 2:
        return "select * from CommandsForPlay  order by SequenceNo ";
    case 3:
        return "select * from CommandsForPause order by SequenceNo ";
    case 4:
        return "select * from CommandsForStop order by SequenceNo ";
    default:
        return QString();
    }
}

// For targets 2 to 4 the statement is built from Table() and returns the same rows as ListSQL.
QString TEditTarget::CopySQL() const {
    if (EditTarget == 1)
        return ListSQL();
    return "select * from " + Table() + " order by SequenceNo ";
}

QString TEditTarget::DeleteSQL(const QString& commandID) const {
    // CommandIDs of show commands repeat across shows and time points, so deleting one must also
    // name the ShowID and TimePointID.
    if (EditTarget == 1)
        return "delete from CommandsForShow where ShowID=" + ShowID +
               " and TimePointID=" + TimePointID + " and CommandID=" + commandID;
    return "delete from " + Table() + " where CommandID=" + commandID;
}

// A placeholder row uses n as both CommandID and SequenceNo, command type 3, and zeros elsewhere.
QString TEditTarget::InsertPlaceholderSQL(const QString& n) const {
    if (EditTarget == 1)
        return "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,SubNetID,"
               "DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter) values(" +
               ShowID + "," + TimePointID + "," + n + "," + n + ",0,0,3,0,0,0)";
    return "insert into " + Table() + "(CommandID,SequenceNo,SubNetID," +
           "DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter" + ") values(" +
           n + "," + n + ",0,0,3,0,0,0)";
}

QString TEditTarget::InsertCopySQL(const TControlObject& c, qint64 commandID,
                                   qint64 sequenceNo) const {
    // The shared values end with the closing parenthesis and follow the order of both column
    // lists. Example: copy ID 12 with sequence 12 gives "...,12,12,subnet,device,...,delay)".
    const QString values =
        pblQuotedStr(c.Remark) + "," + QString::number(commandID) + "," +
        QString::number(sequenceNo) + "," + QString::number(c.SubnetID) + "," +
        QString::number(c.DeviceID) + "," + QString::number(c.CommandTypeID) + "," +
        QString::number(c.FirstParameter) + "," + QString::number(c.SecondParameter) + "," +
        QString::number(c.ThirdParameter) + "," + QString::number(c.DelayMS) + ")";
    if (EditTarget == 1)
        return "insert into CommandsForShow(ShowID,TimePointID,Remark,CommandID,SequenceNo,"
               "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,"
               "DelayMS) values(" +
               ShowID + "," + TimePointID + "," + values;
    return "insert into " + Table() + "(Remark,CommandID,SequenceNo,SubnetID," +
           "DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS" +
           ") values(" + values;
}

QString TEditTarget::UpdateSQL(const QString& commandID, const QString& type,
                               const QString& sequenceNo, const QString& remark,
                               const QString& subnetID, const QString& deviceID,
                               const QString& first, const QString& second, const QString& third,
                               const QString& delayMS) const {
    const QString set = "update " + Table() + " set CommandTypeID=" + type +
                        " ,SequenceNo=" + sequenceNo + " ,Remark=" + pblQuotedStr(remark) +
                        ",SubNetID=" + subnetID + ",DeviceID=" + deviceID +
                        ",FirstParameter=" + first + ",SecondParameter=" + second +
                        ",ThirdParameter=" + third + ",DelayMS=" + delayMS;
    // Show commands are matched by ShowID, TimePointID and CommandID together, as in DeleteSQL.
    if (EditTarget == 1)
        return set + " where ShowID=" + ShowID + " and TimePointID=" + TimePointID +
               " and CommandID=" + commandID;
    return set + " where CommandID=" + commandID;
}

qint64 TEditTarget::NextCommandID(TQuery* query) const {
    // The helper returns text. An empty or non-numeric result fails toLongLong and throws, so no
    // command is numbered from it.
    const QString next = pblGetMaxIndex(query, Table(), "CommandID", ScopeCondition());
    bool ok = false;
    const qint64 n = next.toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(("The highest CommandID of " + Table() +
                                  " is not a number: new commands cannot be numbered.")
                                     .toStdString());
    return n;
}
