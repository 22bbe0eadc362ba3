/*
 * Reads and writes the [Unattended] section of the system INI file: the show started at launch and
 * what follows the end of a show. AtEndKey and AtEndFromKey turn TAtEnd into its key text and
 * back, and both read and write do nothing useful without SystemIniFile.
 */
#include "model/UnattendedSettings.h"

#include "model/PublicVariable.h"
#include "store/IniFile.h"

namespace {
const QString Section = QStringLiteral("Unattended");
}

QString AtEndKey(TAtEnd atEnd) {
    switch (atEnd) {
    case TAtEnd::Repeat:
        return QStringLiteral("repeat");
    case TAtEnd::Next:
        return QStringLiteral("next");
    // Stop and any value outside the listed cases fall through to "stop".
    case TAtEnd::Stop:
        break;
    }
    return QStringLiteral("stop");
}

TAtEnd AtEndFromKey(const QString& key) {
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("repeat"))
        return TAtEnd::Repeat;
    if (k == QLatin1String("next"))
        return TAtEnd::Next;
    return TAtEnd::Stop;
}

TUnattendedSettings ReadUnattendedSettings() {
    TUnattendedSettings s;
    if (!SystemIniFile)
        return s;
    bool ok = false;
    const qint64 id =
        SystemIniFile->ReadString(Section, QStringLiteral("StartShowID"), QStringLiteral("0"))
            .trimmed()
            .toLongLong(&ok);
    // A missing key, text that is not a number, 0 or a negative number all read as 0, no show.
    s.StartShowID = ok && id > 0 ? id : 0;
    s.AtEnd = AtEndFromKey(
        SystemIniFile->ReadString(Section, QStringLiteral("AtEnd"), QStringLiteral("stop")));
    return s;
}

bool WriteUnattendedSettings(const TUnattendedSettings& settings) {
    if (!SystemIniFile)
        return false;
    // The && stops at the first failing write, so AtEnd is not written when StartShowID could not
    // be.
    return SystemIniFile->WriteString(Section, QStringLiteral("StartShowID"),
                                      QString::number(settings.StartShowID)) &&
           SystemIniFile->WriteString(Section, QStringLiteral("AtEnd"), AtEndKey(settings.AtEnd));
}
