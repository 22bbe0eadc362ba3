// The test build of the program: the program itself, with the seams the
// end-to-end tests need and the shipped program must not have. Message boxes
// go to standard error and are answered at once (questions with No, Yes/No
// boxes with Yes), and
// commands read from standard input act on the running program:
//   close        the main window's close box
//   state        prints "cuelark-state: visible=<0|1> minimized=<0|1>"
//   block <ms>   blocks the GUI thread (a hang, as the watchdog should see it)
//   address      opens the address and port dialog (as its menu command does)
#include "app/MainCuelark.h"
#include "app/Program.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {
void Say(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

void Obey(TfrmMainCuelark& window, const QByteArray& command) {
    const QList<QByteArray> words = command.simplified().split(' ');
    if (words.first() == "close") {
        window.close();
    } else if (words.first() == "state") {
        Say(QStringLiteral("cuelark-state: visible=%1 minimized=%2")
                .arg(window.isVisible() ? 1 : 0)
                .arg(window.isMinimized() ? 1 : 0));
    } else if (words.first() == "address") {
        // Later, so that standard input is read again while the dialog is open.
        QMetaObject::invokeMethod(
            &window, [&window] { window.AddressSettingsCommand(); }, Qt::QueuedConnection);
    } else if (words.first() == "block" && words.size() > 1) {
        Say("cuelark-state: blocking");
        QThread::msleep(words[1].toULong());
        Say("cuelark-state: unblocked");
    }
}

void ListenOnStandardInput(TfrmMainCuelark& window) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    auto* pending = new QByteArray;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier, pending] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buf, n);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(end);
            pending->remove(0, end + 1);
            Obey(window, line);
        }
    });
}
} // namespace

int main(int argc, char** argv) {
    TProgramHooks hooks;
    hooks.applicationCreated = [](QApplication&) {
        SetMessageHandler([](MsgKind kind, const QString& title, const QString& text) {
            Say("cuelark-message: " + title + "|" + text);
            // A Yes/No box takes Yes, as it does by itself when nobody answers.
            if (kind == MsgKind::YesNo)
                return QMessageBox::Yes;
            return kind == MsgKind::Question ? QMessageBox::No : QMessageBox::Ok;
        });
    };
    hooks.windowShown = [](TfrmMainCuelark& window) { ListenOnStandardInput(window); };
    return CuelarkMain(argc, argv, hooks);
}
