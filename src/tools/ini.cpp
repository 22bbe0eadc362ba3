// cuelark-ini get <file> <section> <key>
// cuelark-ini set <file> <section> <key> <value>
//
// Reads or writes one entry of one of the program's INI files with the
// program's own INI rules (sections and keys match without regard to case),
// for scripts that set up an installation.
#include "store/IniFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("get")) {
        const TIniFile ini(args[2]);
        std::printf("%s\n", qPrintable(ini.ReadString(args[3], args[4], QString())));
        return 0;
    }
    if (args.size() == 6 && args[1] == QLatin1String("set")) {
        TIniFile ini(args[2]);
        if (ini.WriteString(args[3], args[4], args[5]))
            return 0;
        std::fprintf(stderr, "cuelark-ini: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    std::fprintf(stderr, "usage: cuelark-ini get <file> <section> <key>\n"
                         "       cuelark-ini set <file> <section> <key> <value>\n");
    return 2;
}
