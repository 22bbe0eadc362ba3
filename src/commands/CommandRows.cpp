/*
 * Reads stored command rows from a query into TControlObject values, cutting each integer column
 * to the width its field has. TCommandColumns looks up the column positions once, and the per-row
 * readers then take them by index; the one-argument overloads look them up again on every call.
 * ReadCommandList closes the query and passes any error on. ReadCommandsToSend logs the error and
 * keeps the rows it read before it.
 */
#include "commands/CommandRows.h"

#include "store/Database.h"
#include "platform/Log.h"

// The send columns are looked up in the initializer list; CommandID, SequenceNo and Remark stay -1
// unless all is true.
TCommandColumns::TCommandColumns(const TQuery& q, bool all)
    : SubnetID(q.FieldIndex("SubnetID")), DeviceID(q.FieldIndex("DeviceID")),
      CommandTypeID(q.FieldIndex("CommandTypeID")), FirstParameter(q.FieldIndex("FirstParameter")),
      SecondParameter(q.FieldIndex("SecondParameter")),
      ThirdParameter(q.FieldIndex("ThirdParameter")), DelayMS(q.FieldIndex("DelayMS")) {
    if (all) {
        CommandID = q.FieldIndex("CommandID");
        SequenceNo = q.FieldIndex("SequenceNo");
        Remark = q.FieldIndex("Remark");
    }
}

// Each cast keeps only the low bits of the stored integer, so a SubnetID stored as 300 comes out
// as 44.
TControlObject ReadCommandToSend(const TQuery& q, const TCommandColumns& col) {
    TControlObject c;
    c.SubnetID = static_cast<uint8_t>(q.FieldAsInteger(col.SubnetID));
    c.DeviceID = static_cast<uint8_t>(q.FieldAsInteger(col.DeviceID));
    c.CommandTypeID = static_cast<uint8_t>(q.FieldAsInteger(col.CommandTypeID));
    c.FirstParameter = static_cast<uint16_t>(q.FieldAsInteger(col.FirstParameter));
    c.SecondParameter = static_cast<uint16_t>(q.FieldAsInteger(col.SecondParameter));
    c.ThirdParameter = static_cast<uint16_t>(q.FieldAsInteger(col.ThirdParameter));
    c.DelayMS = static_cast<int32_t>(q.FieldAsInteger(col.DelayMS));
    return c;
}

// The columns must come from a TCommandColumns built with all set, because otherwise the three
// extra indexes are -1.
TControlObject ReadControlObject(const TQuery& q, const TCommandColumns& col) {
    TControlObject c = ReadCommandToSend(q, col);
    c.CommandID = static_cast<int32_t>(q.FieldAsInteger(col.CommandID));
    c.SequenceNo = static_cast<int32_t>(q.FieldAsInteger(col.SequenceNo));
    c.Remark = q.FieldAsString(col.Remark);
    return c;
}

// This looks up every column name again, so a loop over rows should use the two-argument form.
TControlObject ReadCommandToSend(const TQuery& q) {
    return ReadCommandToSend(q, TCommandColumns(q, false));
}

TControlObject ReadControlObject(const TQuery& q) {
    return ReadControlObject(q, TCommandColumns(q, true));
}

std::vector<TControlObject> ReadCommandList(TQuery& query, const QString& sql) {
    std::vector<TControlObject> list;
    try {
        query.Close();
        query.SetSQL(sql);
        query.Open();
        // This only sets capacity; the loop below is still driven by Eof, not by the count.
        list.reserve(static_cast<size_t>(query.RecordCount()));
        // Columns are looked up only when a row exists, so an empty result never asks for column
        // names.
        if (!query.Eof()) {
            const TCommandColumns columns(query, true);
            for (; !query.Eof(); query.Next())
                list.push_back(ReadControlObject(query, columns));
        }
        query.Close();
    } catch (...) {
        query.Close();
        throw;
    }
    return list;
}

std::vector<TControlObject> ReadCommandsToSend(TQuery& query, const QString& sql) {
    std::vector<TControlObject> list;
    try {
        query.Close();
        query.SetSQL(sql);
        query.Open();
        if (!query.Eof()) {
            const TCommandColumns columns(query, false);
            for (; !query.Eof(); query.Next())
                list.push_back(ReadCommandToSend(query, columns));
        }
    } catch (const std::exception& e) {
        // What was read goes out; the rest is lost to this error, said here.
        qCWarning(lcStore, "A command list was read only in part (%zu rows): %s", list.size(),
                  e.what());
    }
    // This is reached both after a full read and after a caught error, so the query is closed
    // either way.
    query.Close();
    return list;
}
