#pragma once
// Reading stored commands into TControlObject, cut to the widths they have on the wire.
#include "model/PublicVariable.h"

#include <QString>
#include <vector>

class TQuery;

// Where a command's columns are in a query's result, looked up once per
// statement rather than once per row. Throws EDatabaseError when one is
// missing; the send columns are looked up always, the rest with all.
struct TCommandColumns {
    TCommandColumns(const TQuery& query, bool all);
    int SubnetID, DeviceID, CommandTypeID, FirstParameter, SecondParameter, ThirdParameter, DelayMS;
    int CommandID = -1, SequenceNo = -1, Remark = -1;
};

// The command on the query's current row. Throws EDatabaseError.
TControlObject ReadControlObject(const TQuery& query);
TControlObject ReadControlObject(const TQuery& query, const TCommandColumns& columns);

// Only what sending needs: target, kind, parameters and pause. Throws EDatabaseError.
TControlObject ReadCommandToSend(const TQuery& query);
TControlObject ReadCommandToSend(const TQuery& query, const TCommandColumns& columns);

// Runs the statement on the query and reads every row, in result order.
// Throws EDatabaseError; the query is closed afterwards either way.
std::vector<TControlObject> ReadCommandList(TQuery& query, const QString& sql);

// What a list that goes on the bus sends: the rows the statement returns, up
// to the first one that cannot be read (those before it still go out, as they
// would if each were sent as soon as it was read). Never throws; the query
// is closed afterwards.
std::vector<TControlObject> ReadCommandsToSend(TQuery& query, const QString& sql);
