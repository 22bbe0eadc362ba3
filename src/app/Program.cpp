#include "app/Program.h"

#include "app/DatabaseStartUp.h"
#include "app/MainCuelark.h"
#include "platform/Log.h"
#include "platform/MemoryPools.h"
#include "platform/Messages.h"
#include "platform/ProgramFolder.h"
#include "platform/ServiceNotify.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How long a second copy's box stays up when nobody closes it.
constexpr int SecondCopyBoxMs = 10 * 1000;

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT (a shutdown, a service manager, Ctrl+C) end the program
// the way Exit does, minus the question: the volume is saved, no Stop list
// goes out. The handlers are set first thing, so a signal during start-up
// waits in the pipe until the window can act on it.
void CatchTermination() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    // A burst of signals must never block the handler: one byte is enough.
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// The windows name Tahoma and Arial. Arial has a metric twin in the system's
// fonts (Liberation Sans, through fontconfig); Tahoma's twin ships with Wine's
// fonts outside fontconfig's folders, so it is added here when no Tahoma is
// known, and the layouts hold as designed.
void AddDesignFonts() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return;
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

void EndOnSignals(TfrmMainCuelark* window) {
    if (signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        qCInfo(lcShow, "Ending on a signal (a shutdown, the service manager or Ctrl+C)");
        window->ExitWithoutAsking();
    });
}
} // namespace

int CuelarkMain(int argc, char** argv, const TProgramHooks& hooks) {
    // Options that do their one job and end; none reaches Qt (whose own
    // options would).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("cuelark %s\n", CUELARK_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--restore") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "cuelark: --restore needs the backup to restore\n");
                return 2;
            }
            QCoreApplication app(argc, argv);
            StartLog(DefaultLogFolder());
            return RestoreFromShell(QString::fromLocal8Bit(argv[i + 1]),
                                    ProgramFolder() + "Database/DB.sqlite");
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: cuelark [--version | --help | --restore BACKUP]\n"
                        "Plays shows and sends their bus commands at their time points.\n"
                        "Shows and settings live in the program's folder: Database/ beside the\n"
                        "executable (%s).\n"
                        "  --version  print the version and exit\n"
                        "  --help     print this text and exit\n"
                        "  --restore BACKUP\n"
                        "             put a backup (a folder of Database/Backup/, or the\n"
                        "             DB.sqlite in it) in place of Database/DB.sqlite, keeping\n"
                        "             the file it replaces beside it, and exit\n",
                        argv[0]);
            return 0;
        }
    }
    LimitMemoryPools();
    CatchTermination();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    AddDesignFonts();
    QApplication::setApplicationName("Cuelark");
    // Hiding the main window to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (hooks.applicationCreated)
        hooks.applicationCreated(app);
    StartLog(DefaultLogFolder());
    qCInfo(lcShow, "Cuelark %s starting in %s", CUELARK_VERSION, qPrintable(ProgramFolder()));

    // Until the main window takes over, nobody may be there to press OK on
    // a start-up box (a service, an autostart, a port another program
    // holds): a shutdown's signal ends the box and start-up with it.
    bool terminated = false;
    std::unique_ptr<QSocketNotifier> endOnSignal;
    if (signalPipe[0] >= 0) {
        endOnSignal = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(endOnSignal.get(), &QSocketNotifier::activated, [&terminated] {
            char byte;
            [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
            terminated = true;
            // Leaves every event loop, the box's included.
            QCoreApplication::exit(0);
        });
    }

    TSingleInstance instance(TSingleInstance::DefaultName());
    if (instance.OtherRunning()) {
        // The running copy comes forward at once; the box only explains, and
        // goes by itself when nobody is there to read it.
        instance.AskOtherToShow();
        ShowTimedMessageBox(MsgKind::Application, nullptr, QString(),
                            "Cuelark Software has already been opened!", SecondCopyBoxMs);
        return 0;
    }

    TfrmMainCuelark window;
    if (terminated) {
        qCInfo(lcShow, "Ended by a signal during start-up");
        return 0;
    }
    if (!window.StartedUp())
        return 1;
    endOnSignal.reset();
    QObject::connect(&instance, &TSingleInstance::ShowRequested, &window,
                     &TfrmMainCuelark::BringToFront);
    EndOnSignals(&window);
    window.show();
    // Under a service manager: ready now, and a watchdog fed by the event
    // loop. A program off the bus is not ready: the manager restarts it.
    if (window.OnTheBus())
        StartServiceNotifications(&window);
    if (hooks.windowShown)
        hooks.windowShown(window);
    const int code = app.exec();
    qCInfo(lcShow, "Cuelark ended");
    return code;
}
