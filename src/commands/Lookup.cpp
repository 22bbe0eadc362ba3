/*
 * Loads the Define_ lookup tables into global lists through the shared DBQuery1, searches those
 * lists, and renders stored commands as rows of a tree view. Every loader opens its statement
 * through openLookup, fills a list sized to the row count, and closes the query. Some loaders pass
 * errors on and some log them and keep what they read. The searches walk the lists in order and
 * return the first match. renderParameters reads the kind table to decide each parameter's text,
 * label, picker note and running time. PickerNote and PickerStoredValue convert between stored
 * values and the notes a picker shows.
 */
#include "commands/Lookup.h"

#include "commands/CommandKinds.h"

#include "model/PublicVariable.h"
#include "store/Database.h"
#include "store/IniFile.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

// Every loader shares the one global DBQuery1, and any result it held before is closed here.
TQuery& openLookup(const QString& sql) {
    if (!DBQuery1)
        throw EDatabaseError("Query object does not exist");
    DBQuery1->Close();
    DBQuery1->SetSQL(sql);
    DBQuery1->Open();
    return *DBQuery1;
}

void closeLookup() {
    if (DBQuery1)
        DBQuery1->Close();
}

// Reads ID and Note of every row into list; the list has the row count's
// length before the first row is read.
void loadNotes(std::vector<TDefineNote>& list, const QString& sql) {
    TQuery& q = openLookup(sql);
    // The list is sized from RecordCount before reading. If fewer rows arrive, the tail keeps
    // default entries; if more arrive, the extra rows are ignored.
    list.assign(static_cast<size_t>(q.RecordCount()), TDefineNote{});
    for (size_t i = 0; i < list.size() && !q.Eof(); ++i, q.Next()) {
        list[i].ID = static_cast<int32_t>(q.FieldAsInteger(QStringLiteral("ID")));
        list[i].Note = q.FieldAsString(QStringLiteral("Note"));
    }
    closeLookup();
}

// Works for any list whose entries have ID and Note. It returns the first match, or an empty
// string.
template <class List> QString noteOf(const List& list, int id) {
    for (const auto& e : list)
        if (e.ID == id)
            return e.Note;
    return QString();
}

// Returns the ID of the first entry whose note matches exactly, or -1.
template <class List> int idOf(const List& list, const QString& note) {
    for (const auto& e : list)
        if (e.Note == note)
            return e.ID;
    return -1;
}

} // namespace

// ---------------------------------------------------------------- loaders

void LoadUniversalSwitchStatuses() {
    try {
        loadNotes(UniversalSwitchStatusList,
                  QStringLiteral("select * from Define_Universal_Switch_Status order by ID"));
    } catch (...) {
        // Closes here as well, because an error inside loadNotes skips its own closeLookup.
        closeLookup();
        throw;
    }
}

void LoadCommandTypes() {
    try {
        TQuery& q = openLookup(QStringLiteral("select * from Define_Command_Type order by ID"));
        CommandTypeList.assign(static_cast<size_t>(q.RecordCount()), TDefineNote{});
        for (size_t i = 0; i < CommandTypeList.size() && !q.Eof(); ++i, q.Next()) {
            CommandTypeList[i].ID = static_cast<int32_t>(q.FieldAsInteger(QStringLiteral("ID")));
            // The display name comes from the language file's ControlType section, keyed by the ID
            // as text, not from the table. CommandTypeIDByName therefore matches these translated
            // names.
            CommandTypeList[i].Note = LanguageString(QStringLiteral("ControlType"),
                                                     q.FieldAsString(QStringLiteral("ID")));
        }
        closeLookup();
    } catch (const std::exception& e) {
        qCWarning(lcStore, "A lookup list was read only in part: %s", e.what());
        closeLookup();
    }
}

void LoadSecurityAlarmTypes() {
    try {
        TQuery& q =
            openLookup(QStringLiteral("select * from Define_Security_Alarm_Type order by ID"));
        SecurityAlarmTypeList.assign(static_cast<size_t>(q.RecordCount()), TSecurityAlarmType{});
        for (size_t i = 0; i < SecurityAlarmTypeList.size() && !q.Eof(); ++i, q.Next()) {
            auto& e = SecurityAlarmTypeList[i];
            e.ID = static_cast<int32_t>(q.FieldAsInteger(QStringLiteral("ID")));
            e.Note = q.FieldAsString(QStringLiteral("Note"));
            // Value is kept apart from ID because alarm-type notes are looked up by Value.
            e.Value = static_cast<int32_t>(q.FieldAsInteger(QStringLiteral("Value")));
        }
        closeLookup();
    } catch (const std::exception& e) {
        qCWarning(lcStore, "A lookup list was read only in part: %s", e.what());
        closeLookup();
    }
}

void LoadSecurityModes() {
    try {
        loadNotes(SecurityModeList,
                  QStringLiteral("select * from Define_Security_Mode  order by ID"));
    } catch (...) {
        closeLookup();
        throw;
    }
}

void LoadCurtainStatuses() {
    try {
        loadNotes(CurtainStatusList,
                  QStringLiteral("select * from Define_Curtain_Status order by ID"));
    } catch (const std::exception& e) {
        // The error is logged and not passed on, so the entries already filled stay in
        // CurtainStatusList.
        qCWarning(lcStore, "The curtain statuses were read only in part: %s", e.what());
        closeLookup();
    }
}

// ---------------------------------------------------------------- searches

QString UniversalSwitchStatusNote(int id) {
    return noteOf(UniversalSwitchStatusList, id);
}

int CommandTypeIDByName(const QString& name) {
    for (const TDefineNote& type : CommandTypeList)
        if (type.Note == name)
            return type.ID;
    return -1;
}

int UniversalSwitchStatusID(const QString& note) {
    return idOf(UniversalSwitchStatusList, note);
}

QString MatchUniversalSwitchStatus(const QString& note) {
    if (UniversalSwitchStatusList.empty())
        return QString();
    for (const auto& e : UniversalSwitchStatusList)
        if (e.Note == note)
            return e.Note;
    // A note that is not in the list falls back to the first entry. With the notes "Off" and "On",
    // the note "Dim" gives "Off".
    return UniversalSwitchStatusList.front().Note;
}

void FillUniversalSwitchStatusCombo(QComboBox* combo) {
    if (!combo)
        return;
    QStringList notes;
    for (const auto& e : UniversalSwitchStatusList)
        notes << e.Note;
    // The combo is cleared even when the list is empty, which leaves it with no entries.
    combo->clear();
    combo->addItems(notes);
}

QString CurtainStatusNote(int id) {
    return noteOf(CurtainStatusList, id);
}

int CurtainStatusID(const QString& note) {
    return idOf(CurtainStatusList, note);
}

QString SecurityModeNote(int id) {
    return noteOf(SecurityModeList, id);
}

int SecurityModeID(const QString& note) {
    return idOf(SecurityModeList, note);
}

QString AlarmTypeNote(int value) {
    for (const auto& e : SecurityAlarmTypeList)
        if (e.Value == value)
            return e.Note;
    return QString();
}

int AlarmTypeValue(const QString& note) {
    for (const auto& e : SecurityAlarmTypeList)
        if (e.Note == note)
            return e.Value;
    return -1;
}

// ---------------------------------------------------------------- texts

QString LanguageString(const QString& section, const QString& key, const QString& defaultValue) {
    // With no language file loaded, every lookup returns its default, so texts built from it come
    // out empty or show that default.
    if (!LanguageIniFile)
        return defaultValue;
    return LanguageIniFile->ReadString(section, key, defaultValue);
}

QString ParameterLabel(const QString& key) {
    return QLatin1Char('(') + LanguageString(QStringLiteral("ParameterOfControlType"), key) +
           QLatin1Char(')');
}

void InitCommandListColumns(QTreeWidget* lsv) {
    if (!lsv)
        return;
    // The header order here matches the order in which FillCommandListView builds each row's
    // texts.
    lsv->setColumnCount(10);
    lsv->setHeaderLabels({QStringLiteral("CMD ID"), QStringLiteral("Sequence ID"),
                          QStringLiteral("Remark"), QStringLiteral("Subnet ID"),
                          QStringLiteral("Device ID"), QStringLiteral("Type"),
                          QStringLiteral("First Parameter"), QStringLiteral("Second parameter"),
                          QStringLiteral("Third parameter"), QStringLiteral("Delay(millisecond)")});
    lsv->setRootIsDecorated(false);
    lsv->setItemsExpandable(false);
    lsv->setUniformRowHeights(true);
    lsv->setAllColumnsShowFocus(true);
}

namespace {

QString parameterEntry(const char* key) {
    return LanguageString(QStringLiteral("ParameterOfControlType"), QLatin1String(key));
}

QString label(const char* key) {
    return ParameterLabel(QLatin1String(key));
}

struct RenderedParameters {
    QString first, second, third;
};

RenderedParameters renderParameters(int kindID, const QString& first, const QString& second,
                                    int secondValue, uint16_t third) {
    const TCommandKind& kind = CommandKind(kindID);
    // A key of "" means no label, so only a non-empty key adds the bracketed caption.
    auto labelled = [](const QString& text, const char* key) {
        return *key ? text + label(key) : text;
    };
    RenderedParameters shown;
    // A fixed first key replaces the stored first parameter with a text from the language file.
    shown.first =
        kind.fixedFirstKey ? parameterEntry(kind.fixedFirstKey) : labelled(first, kind.firstLabel);
    shown.second =
        labelled(kind.picker == TParamPicker::None ? second : PickerNote(kind.picker, secondValue),
                 kind.secondLabel);
    // Seconds become minutes:seconds without zero padding: 135 shows "2:15" and 65 shows "1:5".
    shown.third = kind.runTime ? QString::number(third / 60) + QLatin1Char(':') +
                                     QString::number(third % 60) + label(RunTimeLabel)
                               : QStringLiteral("N/A");
    return shown;
}

} // namespace

void FillCommandListView(QTreeWidget* lsv, TQuery* query, const QString& sql) {
    try {
        if (!lsv || !query)
            return;
        query->Close();
        query->SetSQL(sql);
        query->Open();
        lsv->clear();
        // Fixed once for the whole fill: exactly one row starts ticked, and any other count starts
        // every row unticked.
        const Qt::CheckState initial = query->RecordCount() == 1 ? Qt::Checked : Qt::Unchecked;
        for (; !query->Eof(); query->Next()) {
            const QString commandID = query->FieldAsString(QStringLiteral("CommandID"));
            const QString remark = query->FieldAsString(QStringLiteral("Remark"));
            const QString sequenceNo = query->FieldAsString(QStringLiteral("SequenceNo"));
            const QString subnetID = query->FieldAsString(QStringLiteral("SubNetID"));
            const QString deviceID = query->FieldAsString(QStringLiteral("DeviceID"));
            const QString first = query->FieldAsString(QStringLiteral("FirstParameter"));
            const QString second = query->FieldAsString(QStringLiteral("SecondParameter"));
            QString delay = query->FieldAsString(QStringLiteral("DelayMS"));
            const int kind =
                static_cast<int>(query->FieldAsInteger(QStringLiteral("CommandTypeID")));
            const auto third =
                static_cast<uint16_t>(query->FieldAsInteger(QStringLiteral("ThirdParameter")));
            // The second parameter is read twice. The text is shown for typed kinds, and the
            // integer is what a picker looks up.
            const int secondValue =
                static_cast<int>(query->FieldAsInteger(QStringLiteral("SecondParameter")));

            // A kind with no entry in the language file shows the text "3".
            const QString type = LanguageString(QStringLiteral("ControlType"),
                                                QString::number(kind), QStringLiteral("3"));
            const RenderedParameters p = renderParameters(kind, first, second, secondValue, third);
            // An empty delay is shown as "0".
            if (delay.isEmpty())
                delay = QStringLiteral("0");

            auto* item =
                new QTreeWidgetItem(QStringList{commandID, sequenceNo, remark, subnetID, deviceID,
                                                type, p.first, p.second, p.third, delay});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The tick sits in column 0, which is the column CountCheckedItems reads.
            item->setCheckState(0, initial);
            lsv->addTopLevelItem(item);
        }
        query->Close();
    } catch (const std::exception& e) {
        qCWarning(lcStore, "A command list was shown only in part: %s", e.what());
        // The rows added before the error stay in the view; only the query is closed.
        if (query)
            query->Close();
    }
}

int CountCheckedItems(QTreeWidget* lsv) {
    if (!lsv)
        return 0;
    int count = 0;
    for (int i = 0; i < lsv->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lsv->topLevelItem(i);
        if (item && item->checkState(0) == Qt::Checked)
            ++count;
    }
    return count;
}

QString PickerNote(TParamPicker picker, int value) {
    switch (picker) {
    case TParamPicker::SwitchStatus:
        return UniversalSwitchStatusNote(value);
    case TParamPicker::CurtainStatus:
        return CurtainStatusNote(value);
    case TParamPicker::SecurityMode:
        return SecurityModeNote(value);
    case TParamPicker::AlarmType:
        return AlarmTypeNote(value);
    case TParamPicker::None:
        break;
    }
    // A picker of None, or one not handled above, shows the value as a plain number.
    return QString::number(value);
}

int PickerStoredValue(TParamPicker picker, const QString& note) {
    switch (picker) {
    case TParamPicker::SwitchStatus:
        // A switch status that is not in the list gives -1, which is raised to 0; a curtain status
        // below does the same.
        return qMax(UniversalSwitchStatusID(note), 0);
    case TParamPicker::CurtainStatus:
        return qMax(CurtainStatusID(note), 0);
    case TParamPicker::SecurityMode:
        // Security modes and alarm types return the search's -1 unchanged when nothing matches.
        return SecurityModeID(note);
    case TParamPicker::AlarmType:
        return AlarmTypeValue(note);
    case TParamPicker::None:
        break;
    }
    // A typed value is parsed as an integer. Text that does not parse, such as "abc", is stored as
    // 0.
    return note.toInt();
}
