/*
 * Starts a program with posix_spawn and sends its standard output and error to one file in a
 * temporary folder. It polls for the program's end until a deadline, then reads that file back.
 * The result tells a normal exit and its code apart from a failed start, a timeout, where the
 * program is killed, and an end by signal.
 */
#include "support/Spawn.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

SpawnResult RunToEnd(const QString& program, const QStringList& arguments,
                     const QStringList& environment, int seconds) {
    SpawnResult result;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        result.error = QStringLiteral("no folder for its output");
        return result;
    }
    const QByteArray logName = QFile::encodeName(dir.filePath(QStringLiteral("output")));

    // words owns the bytes that argv points into. It is filled whole before any pointer is taken,
    // so the pointers stay valid.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : arguments)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    std::map<QByteArray, QByteArray> variables;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // Entries are keyed by the name before '=', so a given "LANG=C" replaces the inherited
        // LANG. An entry with no '=' is keyed by the whole entry.
        variables[entry.left(entry.indexOf('='))] = entry;
    }
    for (const QString& e : environment) {
        const QByteArray entry = e.toLocal8Bit();
        variables[entry.left(entry.indexOf('='))] = entry;
    }
    std::vector<QByteArray> entries;
    for (auto& [name, entry] : variables)
        entries.push_back(entry);
    std::vector<char*> envp;
    for (QByteArray& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logName.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Descriptor 2 becomes a copy of 1, so both streams go to the file in the order they are
    // written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path. It returns an error number
    // instead of setting errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.error =
            QStringLiteral("could not start: ") + QString::fromLocal8Bit(std::strerror(spawned));
        return result;
    }
    int status = 0;
    pid_t ended = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until)
        QThread::msleep(20);
    // On timeout the child is killed and reaped, so that no process is left behind. The output it
    // wrote so far is still read.
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.error = QStringLiteral("still running after %1 s").arg(seconds);
    }
    QFile output(QFile::decodeName(logName));
    if (output.open(QIODevice::ReadOnly))
        result.output = output.readAll();
    if (ended != 0 && WIFEXITED(status)) {
        result.finished = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (ended != 0) {
        result.error = QStringLiteral("ended by signal %1").arg(WTERMSIG(status));
    }
    return result;
}
