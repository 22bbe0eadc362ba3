#pragma once
// The program's log: one Qt logging category per area, written as
// "time category level: message" to standard error (a service manager's
// journal takes it from there) and to Log/cuelark.log in the program folder,
// which is kept under 1 MB a file with the last 5 files kept.
//
// Every category logs information and above by default; debug lines (one a
// datagram on the bus) are off until the logging rules turn them on, e.g.
// QT_LOGGING_RULES="cuelark.bus.debug=true".
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcShow)     // cuelark.show: shows starting and stopping, and why
Q_DECLARE_LOGGING_CATEGORY(lcBus)      // cuelark.bus: the socket, what is sent and received
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)   // cuelark.player: the media player
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // cuelark.store: the database and the INI files
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // cuelark.settings: settings changed by the user

// Where the log file goes and how large it may grow; tests make it small.
struct TLogFileLimits {
    qint64 maxBytes = 1024 * 1024;
    int keptFiles = 5; // cuelark.log and cuelark.log.1 ... .4
};

// Sends every log line to standard error and to <folder>/cuelark.log from
// now on (the folder is made when missing). An empty folder writes standard
// error only. Safe to call again: the last call wins.
void StartLog(const QString& folder, const TLogFileLimits& limits = {});
// Standard error only, and the file closed.
void StopLog();
// The folder the program's log goes to: Log/ in the program folder.
QString DefaultLogFolder();
// One log line as written, without its line end (for tests).
QString FormatLogLine(QtMsgType type, const char* category, const QString& message);
