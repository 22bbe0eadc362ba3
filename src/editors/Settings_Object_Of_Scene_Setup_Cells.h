#pragma once
// The Modify Commands grid's columns and how its cells read, for the window
// (Settings_Object_Of_Scene_Setup.cpp) and its overlay editors
// (Settings_Object_Of_Scene_Setup_Editors.cpp).
#include "commands/Lookup.h"
#include "store/Helpers.h"

#include <QString>

namespace ModifyCommandsGrid {
// Grid columns.
enum : int {
    colCommandID = 1,
    colSequenceNo = 2,
    colRemark = 3,
    colSubNetID = 4,
    colDeviceID = 5,
    colType = 6,
    colFirst = 7,
    colSecond = 8,
    colTime = 9,
    colDelay = 10,
    ColumnCount = 11,
};

// The value of a cell: its text before the first "(", trimmed.
inline QString Value(const QString& text) {
    const qsizetype bracket = text.indexOf('(');
    return (bracket < 0 ? text : text.left(bracket)).trimmed();
}

inline bool IsInteger(const QString& text, int lowest, int highest) {
    return pblCheckNumber(text.trimmed(), true, lowest, highest, false);
}

inline bool IsInteger(const QString& text) {
    return pblCheckNumber(text.trimmed(), false, 0, 0, false);
}

// text followed by label k in round brackets.
inline QString Labelled(const QString& text, const char* key) {
    return text + ParameterLabel(QLatin1String(key));
}
} // namespace ModifyCommandsGrid
