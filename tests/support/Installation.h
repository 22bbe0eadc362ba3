#pragma once
// The built program run as a user runs it, for the end-to-end suites: a
// user session of its own and one installed copy in a temporary folder.
#include "support/TempProgramFolder.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

// A user's session of its own: the temporary and runtime folders every copy
// of the program started in it shares, and no other. The single-instance
// guard lives there, so a copy the same user runs elsewhere never meets the
// copies of a test.
class Session {
  public:
    Session() {
        QDir(dir.path()).mkpath("tmp");
        QDir(dir.path()).mkpath("run");
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString temp() const { return dir.path() + "/tmp"; }
    QString runtime() const { return dir.path() + "/run"; }
    // Whether a copy of the program listens in this session.
    bool InstanceAnswers() const {
        QLocalSocket s;
        s.connectToServer(temp() + "/cuelark-" + QString::number(::getuid()));
        return s.waitForConnected(200);
    }

  private:
    QTemporaryDir dir;
};

// One installed copy of the program in a temporary folder.
class Installation {
  public:
    // program: the test build, which logs its boxes and takes commands, or
    // the shipped program, whose boxes wait for a user. The settings file
    // holds systemIni after "[ip] ip=127.0.0.1", or alone when it names
    // the address itself.
    Installation(const Session& session, const QByteArray& systemIni,
                 const char* program = CUELARK_TEST_BUILD)
        : session_(session) {
        const QString exe = folder.file("cuelark");
        QFile::copy(QString::fromUtf8(program), exe);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        folder.writeFile("Database/System.ini",
                         systemIni.contains("[ip]") ? systemIni
                                                    : "[ip]\r\nip=127.0.0.1\r\n" + systemIni);
    }
    ~Installation() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void Start(const QProcessEnvironment& extra = {}, const QStringList& arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", session_.temp());
        env.insert("XDG_RUNTIME_DIR", session_.runtime());
        env.remove("NOTIFY_SOCKET");
        env.remove("WATCHDOG_USEC");
        env.remove("WATCHDOG_PID");
        env.insert(extra);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.start(folder.file("cuelark"), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Ends the program as a shutdown would, and says whether it ended cleanly.
    bool Terminate() {
        if (process.state() == QProcess::NotRunning)
            return false;
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    // Everything the program wrote to standard error so far.
    QString Messages() {
        log_ += QString::fromLocal8Bit(process.readAllStandardError());
        return log_;
    }
    // Sends a command of the test build and waits until its output holds
    // `expected` after what it held before.
    bool Command(const QByteArray& command, const QString& expected,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const qsizetype from = Messages().size();
        process.write(command + "\n");
        return WaitFor(
            [&] {
                process.waitForReadyRead(20);
                return Messages().indexOf(expected, from) >= 0;
            },
            limit);
    }
    // Waits until the program's output holds text.
    bool Said(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return WaitFor(
            [&] {
                process.waitForReadyRead(20);
                return Messages().contains(text);
            },
            limit);
    }
    // Asks for the window's state until it is `expected`.
    bool WaitForState(const QString& expected,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return WaitFor(
            [&] {
                return Command("state", "cuelark-state: ", std::chrono::seconds(2)) &&
                       Messages().endsWith(expected + "\n");
            },
            limit);
    }

    TempProgramFolder folder;
    QProcess process;

  private:
    const Session& session_;
    QString log_;
};
