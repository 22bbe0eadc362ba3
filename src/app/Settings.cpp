/*
 * Reads the program's settings files into shared globals and reports them on the status bar.
 * OpenIniFiles must run before LoadSystemSettings; otherwise SystemValue answers every key with
 * its default. LoadSystemSettings sets the own subnet and device IDs, the bus generation, the
 * port, and the player's volume and mute. It then picks the local address and tells a TStatusSink
 * what is in use. Missing or malformed entries fall back to defaults instead of stopping the
 * reading.
 */
#include "app/Settings.h"

#include "bus/GetLocalIP.h"
#include "bus/Socket.h"
#include "platform/Messages.h"
#include "platform/Player.h"
#include "model/PublicVariable.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "platform/Log.h"

namespace {
// A malformed entry reads as its default instead of ending the reading: one
// typo in an ID must not leave the port and the local address unread.
int IntegerOr(const QString& text, int fallback) {
    bool ok = false;
    // For example, " 12 " reads as 12, while "1x" or "" give the fallback.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString SystemValue(const QString& section, const QString& key, const QString& fallback) {
    return SystemIniFile ? SystemIniFile->ReadString(section, key, fallback) : fallback;
}
} // namespace

void OpenIniFiles() {
    try {
        // Closing first makes a second call replace the files instead of keeping the old ones. If
        // a constructor throws, the files not yet opened stay null, and SystemValue then uses
        // defaults.
        CloseIniFiles();
        ShowIniFile = new TIniFile(pblAppPath("Database/Show.ini"));
        SystemIniFile = new TIniFile(pblAppPath("Database/System.ini"));
        LanguageIniFile = new TIniFile(pblAppPath("Language/English.ini"));
    } catch (const std::exception& e) {
        ShowMessageBox(MsgKind::Error, nullptr, QString(), QString::fromLocal8Bit(e.what()));
    }
}

void CloseIniFiles() {
    delete ShowIniFile;
    delete SystemIniFile;
    delete LanguageIniFile;
    // Nulling the pointers lets SystemValue's null test work and keeps a later call from deleting
    // them twice.
    ShowIniFile = SystemIniFile = LanguageIniFile = nullptr;
}

QString ReadyPortText() {
    return "Ready,Port:" + QString::number(UDPPort);
}

void ShowOwnAddress(TStatusSink* status) {
    if (status)
        status->SetStatusText(1, QString(), QString::number(OwnSubnetID),
                              QString::number(OwnDeviceID), QString());
}

void LoadSystemSettings(IPlayer* wmp, TStatusSink* status) {
    try {
        OwnSubnetID = static_cast<uint8_t>(IntegerOr(SystemValue("SubnetID", "SubnetID", "0"), 0));
        OwnDeviceID = static_cast<uint8_t>(IntegerOr(SystemValue("DeviceID", "DeviceID", "0"), 0));
        const QString configuredIP = SystemValue("ip", "ip", QString());
        const QString portText = SystemValue("Port", "Port", QString());

        const QString generation = SystemValue("Generation", "GenerationNo", "3");
        if (pblCheckNumber(generation, true, 1, 255, false)) {
            BusGeneration = static_cast<uint8_t>(generation.toInt());
            // Generations below 4 count as 3. For example, "2" becomes 3 and "5" stays 5; text
            // that pblCheckNumber rejects also becomes 3.
            if (BusGeneration < 4)
                BusGeneration = 3;
        } else {
            BusGeneration = 3;
        }

        // An empty or rejected port gives 15000.
        UDPPort = pblCheckNumber(portText, true, 0, 65535, false)
                      ? static_cast<uint16_t>(portText.toInt())
                      : 15000;

        const int mute = IntegerOr(SystemValue("IP", "MUTE", "0"), 0);
        const int volume = IntegerOr(SystemValue("IP", "VOL", "20"), 20) & 0xFF;
        if (wmp) {
            // In both branches the player ends with the stored volume and mute state; only the
            // order of the two calls differs.
            if (mute == 1) {
                wmp->SetVolume(volume);
                wmp->SetMute(true);
            } else {
                wmp->SetMute(false);
                wmp->SetVolume(volume);
            }
        }

        const QString chosen = SelectLocalAddress(configuredIP);
        const QString configured = configuredIP.trimmed();

        ShowOwnAddress(status);
        if (status)
            status->SetStatusText(2, QString(), QString(), QString(), LocalIPString);
        // An empty configured address accepts whatever is chosen without a note; otherwise a
        // mismatch, including no address found at all ("none"), shows in panel 3.
        if (!configured.isEmpty() && chosen != configured) {
            const QString note = QStringLiteral("Configured address %1 not found; using %2")
                                     .arg(configured, chosen.isEmpty() ? QStringLiteral("none") : chosen);
            qCWarning(lcSettings, "%s", qPrintable(note));
            if (status)
                status->SetStatusText(3, note, QString(), QString(), QString());
        }
        qCInfo(lcSettings, "Subnet %d, device %d, address %s, port %d", OwnSubnetID, OwnDeviceID,
               qPrintable(LocalIPString), UDPPort);
    } catch (const std::exception& e) {
        // Values set before the throw stay in place; the rest keep what they held before.
        qCWarning(lcSettings, "The settings were read only in part: %s", e.what());
    }
}
