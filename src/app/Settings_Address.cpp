/*
 * Edits the program's own subnet ID, device ID and UDP receive port. The constructor lays out the
 * widgets at fixed positions and fills them from OwnSubnetID, OwnDeviceID and UDPPort. Save checks
 * both IDs first. It then moves the socket to the chosen port when that differs, putting the old
 * port back if the bind or the file write fails. It writes each value to System.ini through
 * WriteSetting and changes the program-wide variables only after their writes succeed.
 */
#include "app/Settings_Address.h"

#include "ui/FormPosition.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "store/Helpers.h"
#include "store/IniFile.h"
#include "platform/Log.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace {
constexpr uint16_t CuelarkPort = 15000;
constexpr uint16_t TarnlinkPort = 6000;
constexpr int NoteWidth = 294;

// Word wrap is what makes heightForWidth in placeNote return the wrapped height; without it the
// label reports no height for a width.
QLabel* Note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(64, 128, 128));
    label->setPalette(pal);
    label->setWordWrap(true);
    return label;
}

QRadioButton* BoldRadio(const QString& text, QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    QFont f = button->font();
    f.setBold(true);
    button->setFont(f);
    return button;
}
} // namespace

// With WA_DeleteOnClose the dialog frees itself once closed, so whoever opened it must not use the
// pointer afterwards.
TfrmSettings_Address::TfrmSettings_Address(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSettings_Address");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(527, 340);
    setWindowTitle("Software Address and UDP Port Settings");

    auto* lblSubnet = new QLabel("Subnet ID (0-254):", this);
    lblSubnet->setGeometry(40, 30, 150, 22);
    editSubnetID = new QLineEdit(this);
    editSubnetID->setGeometry(200, 28, 65, 24);
    auto* lblDevice = new QLabel("Device ID (0-254):", this);
    lblDevice->setGeometry(40, 66, 150, 22);
    editDeviceID = new QLineEdit(this);
    editDeviceID->setGeometry(200, 64, 65, 24);

    auto* lblPort = new QLabel("UDP Receive Port: ", this);
    lblPort->setGeometry(40, 110, 150, 22);
    // The notes take the height their text needs in the font at hand (a
    // wider font wraps the first one too); what follows moves down with them.
    const auto placeNote = [this](const QString& text, int y) {
        QLabel* note = Note(text, this);
        const int height = qMax(22, note->heightForWidth(NoteWidth));
        note->setGeometry(218, y, NoteWidth, height);
        return y + height;
    };
    const auto placeRadio = [](QRadioButton* radio, int y) {
        const int height = qMax(24, radio->sizeHint().height());
        radio->setGeometry(200, y, 300, height);
        return y + height;
    };
    rdobtnPortOfCuelark = BoldRadio("Cuelark Port 15000", this);
    // Trace with a 24-pixel radio and one-line notes: radio 108 to 132, note at 134 to 156, radio
    // at 166 to 190, note at 192; a note wrapped to 44 pixels ends at 236.
    int y = placeRadio(rdobtnPortOfCuelark, 108);
    y = placeNote("(No need received data from Tarnlink,Only Control)", qMax(134, y + 2));
    rdobtnPortOfTarnlink = BoldRadio("Tarnlink Port 6000", this);
    y = placeRadio(rdobtnPortOfTarnlink, qMax(166, y + 10));
    y = placeNote("(Need receive data from Tarnlink such as Universal Switch Command)",
                  qMax(192, y + 2));
    // A QButtonGroup is exclusive by default, so checking one port unchecks the other.
    auto* group = new QButtonGroup(this);
    group->addButton(rdobtnPortOfCuelark);
    group->addButton(rdobtnPortOfTarnlink);

    // Continuing the trace, 236 + 20 = 256 is below 280, so the buttons stay at 280 and the window
    // keeps its height of 340.
    const int buttonsY = qMax(280, y + 20);
    bitbtnSave = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), "Save", this);
    bitbtnSave->setGeometry(300, buttonsY, 96, 32);
    bitbtnClose = new QPushButton("Close", this);
    bitbtnClose->setGeometry(408, buttonsY, 96, 32);
    // The designed 527 x 340, taller only when the notes need it.
    setFixedSize(527, buttonsY + 60);
    connect(bitbtnSave, &QPushButton::clicked, this, &TfrmSettings_Address::bitbtnSaveClick);
    connect(bitbtnClose, &QPushButton::clicked, this, &QDialog::reject);

    pblLoadFormPosition(this);
    editSubnetID->setText(QString::number(OwnSubnetID));
    editDeviceID->setText(QString::number(OwnDeviceID));
    // Any other UDPPort, including one from a hand-edited file, shows as the Cuelark choice, so
    // pressing Save then moves the socket to 15000.
    if (UDPPort == TarnlinkPort)
        rdobtnPortOfTarnlink->setChecked(true);
    else
        rdobtnPortOfCuelark->setChecked(true);
}

// Returns false after telling the user, naming the file, or the default path when there is no
// handle; callers stop at the first false.
bool TfrmSettings_Address::WriteSetting(const QString& key, const QString& value) {
    // The key is its own section in the settings file.
    if (SystemIniFile && SystemIniFile->WriteString(key, key, value))
        return true;
    // Saying "saved" now would lose the change at the next start.
    pblShowMsg(this,
               "Could not write the settings file " +
                   (SystemIniFile ? SystemIniFile->FileName() : QString("Database/System.ini")) +
                   "; nothing more was saved.",
               QString());
    return false;
}

void TfrmSettings_Address::bitbtnSaveClick() {
    try {
        const QString subnet = editSubnetID->text();
        const QString device = editDeviceID->text();
        // A failed check on either ID ends the save with the socket, the file and the variables
        // untouched.
        if (!pblCheckNumber(subnet, true, 0, 254, true))
            return;
        if (!pblCheckNumber(device, true, 0, 254, true))
            return;

        const uint16_t port = rdobtnPortOfCuelark->isChecked() ? CuelarkPort : TarnlinkPort;
        if (port != UDPPort) {
            // The old socket is closed before the new port is bound; UDPPort still holds the old
            // port, which both recovery paths below reopen.
            pblCloseUDP();
            if (!pblInitUDP(LocalIPString, port, false)) {
                pblShowMsg(this,
                           "Fail to initialize UDP socket!\r\nThe UDP port " +
                               QString::number(port) +
                               " might has already been used by another software!" + "\r\n" +
                               "You must close another software and try again later," + "\r\n" +
                               "or choose another UDP port!",
                           QString());
                // Go back to the port we had, so the program keeps sending and
                // receiving while the user sorts out the other software.
                pblInitUDP(LocalIPString, UDPPort, false);
                return;
            }
            // The port is written only after the bind succeeded, so the file never names a port
            // the program could not open.
            if (!WriteSetting("Port", QString::number(port))) {
                // The next start would use the old port: keep using it now.
                pblCloseUDP();
                pblInitUDP(LocalIPString, UDPPort, false);
                return;
            }
            // UDPPort changes only once both the bind and the write have succeeded.
            UDPPort = port;
        }

        // The port is already saved by this point; the short-circuit skips DeviceID when SubnetID
        // cannot be written, and neither ID variable changes then.
        if (!WriteSetting("SubnetID", subnet) || !WriteSetting("DeviceID", device))
            return;
        // The text passed the check with bounds 0 and 254, so the cast to uint8_t keeps the
        // number.
        OwnSubnetID = static_cast<uint8_t>(subnet.toInt());
        OwnDeviceID = static_cast<uint8_t>(device.toInt());
        qCInfo(lcSettings, "Address settings saved: subnet %d, device %d, port %d", OwnSubnetID,
               OwnDeviceID, UDPPort);
        // Set only on this path, where every write succeeded.
        DialogSaved = true;
        accept();
    } catch (const std::exception& e) {
        qCWarning(lcSettings, "The address settings were not saved: %s", e.what());
    }
}
