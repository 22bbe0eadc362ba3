/*
 * Builds an ffmpeg command line from the extension and picture size, runs it to the end through
 * RunToEnd, and returns the written path. On failure it records a gtest failure and returns an
 * empty string instead. Video formats take a generated test picture plus a 440 Hz tone, and audio
 * formats take the tone alone. The three-argument overload only supplies the 160x120 size to the
 * four-argument one, which does all the work.
 */
#include "support/TestMedia.h"

#include "support/Spawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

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
    // Only a size other than 160x120 goes into the name. For example, 5 seconds of mp4 at 320x240
    // becomes media-5s-320x240.mp4, while the usual size stays media-5s.mp4.
    const QString name = usualSize ? QStringLiteral("media-%1s.%2").arg(seconds).arg(ext)
                                   : QStringLiteral("media-%1s-%2x%3.%4")
                                         .arg(seconds)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(ext);
    const QString path = QDir(dir).filePath(name);
    const QString duration = QString::number(seconds);
    // Every other extension gets no lavfi picture input, so the file holds the tone only.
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
    // The lavfi sources never end by themselves, so -t is what cuts both inputs to the requested
    // length.
    args << "-t" << duration;
    // mp3 and wav match none of these branches, so ffmpeg picks its own default encoder for the
    // file's extension.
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

    const SpawnResult made = RunToEnd(ffmpeg, args);
    // A zero exit code alone is not enough: an empty output file also counts as a failure.
    if (!made.finished || made.exitCode != 0 || QFileInfo(path).size() == 0) {
        ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": "
                      << made.error.toStdString() << " " << made.output.toStdString();
        return {};
    }
    return path;
}
