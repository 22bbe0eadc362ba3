#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

QString MakeTestMedia(const QString& dir, int seconds, const QString& ext) {
    return MakeTestMedia(dir, seconds, ext, QSize(160, 120));
}

QString MakeTestMedia(const QString& dir, int seconds, const QString& ext, QSize size) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed; scripts/install-deps.sh installs it. "
                         "It makes the media files this test plays.";
        return {};
    }
    const bool usualSize = size == QSize(160, 120);
    const QString name = usualSize ? QStringLiteral("media-%1s.%2").arg(seconds).arg(ext)
                                   : QStringLiteral("media-%1s-%2x%3.%4")
                                         .arg(seconds)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(ext);
    const QString path = QDir(dir).filePath(name);
    const QString duration = QString::number(seconds);
    const bool video = ext == QLatin1String("webm") || ext == QLatin1String("mp4");

    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    if (video)
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("testsrc=size=%1x%2:rate=15").arg(size.width()).arg(size.height());
    args << "-f"
         << "lavfi"
         << "-i"
         << "sine=frequency=440:sample_rate=44100";
    args << "-t" << duration;
    if (ext == QLatin1String("webm"))
        args << "-c:v"
             << "libvpx"
             << "-b:v"
             << "100k"
             << "-c:a"
             << "libvorbis";
    else if (ext == QLatin1String("mp4"))
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-pix_fmt"
             << "yuv420p"
             << "-c:a"
             << "aac";
    else if (ext == QLatin1String("ogg"))
        args << "-c:a"
             << "libvorbis";
    args << path;

    // Started with posix_spawn rather than QProcess: after Qt starts a
    // process, ThreadSanitizer no longer sees this thread take its locks, and
    // every hand-over under a lock reads as a race from then on.
    const QString log = path + QStringLiteral(".log");
    const QByteArray logName = QFile::encodeName(log);
    std::vector<QByteArray> words{QFile::encodeName(ffmpeg)};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logName.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "ffmpeg could not start: " << std::strerror(spawned);
        return {};
    }
    int status = 0;
    pid_t ended = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until)
        QThread::msleep(20);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "ffmpeg did not finish making " << path.toStdString();
        return {};
    }
    QFile output(log);
    output.open(QIODevice::ReadOnly);
    const QByteArray said = output.readAll();
    output.remove();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || QFileInfo(path).size() == 0) {
        ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": "
                      << said.toStdString();
        return {};
    }
    return path;
}
