// Reading System.ini at start-up: the key table, its fallbacks, and the local
// address chosen from it.
#include "app/Settings.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "store/IniFile.h"
#include "support/FakePlayer.h"
#include "support/MessageRecorder.h"
#include "support/PrivateNetwork.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>
#include <map>

namespace {
class StatusRecorder : public TStatusSink {
  public:
    void SetStatusText(int kind, const QString& text, const QString& subnet, const QString& device,
                       const QString& address) override {
        panels[kind] = kind == 0 || kind == 3 ? text
                       : kind == 1             ? "Subnet ID:" + subnet + " Device ID:" + device
                                               : "IP:" + address;
    }
    std::map<int, QString> panels;
};

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetPublicVariables();
        // Values that no key of the file would give, to see what is written.
        OwnSubnetID = 77;
        OwnDeviceID = 77;
        BusGeneration = 77;
        UDPPort = 77;
    }
    void TearDown() override {
        CloseIniFiles();
        ResetPublicVariables();
    }
    // Writes System.ini (always keeping the loopback address) and reads it.
    void Load(const QByteArray& body) {
        folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n" + body);
        OpenIniFiles();
        LoadSystemSettings(&player, &status);
    }
    TempProgramFolder folder{false};
    FakePlayer player;
    StatusRecorder status;
    MessageRecorder messages;
};

TEST_F(SettingsTest, MissingKeysGiveTheDefaults) {
    Load("");
    EXPECT_EQ(OwnSubnetID, 0);
    EXPECT_EQ(OwnDeviceID, 0);
    EXPECT_EQ(UDPPort, 15000);
    EXPECT_EQ(BusGeneration, 3);
    EXPECT_FALSE(player.Mute());
    EXPECT_EQ(player.Volume(), 20);
    EXPECT_EQ(LocalIPString, "127.0.0.1");
    EXPECT_EQ(status.panels[1], "Subnet ID:0 Device ID:0");
    EXPECT_EQ(status.panels[2], "IP:127.0.0.1");
    EXPECT_TRUE(messages.messages.empty());
}

// What each key of the file gives, with every other value checked as well:
// an entry must change its own variable and nothing else.
TEST_F(SettingsTest, EachKeyAndItsFallback) {
    struct Read {
        int subnet = 0, device = 0, port = 15000, generation = 3;
        bool mute = false;
        int volume = 20;
    };
    const struct {
        const char* body;
        Read read;
    } cases[] = {
        {"[Generation]\r\nGenerationNo=2\r\n", {.generation = 3}},
        {"[Generation]\r\nGenerationNo=3\r\n", {.generation = 3}},
        {"[Generation]\r\nGenerationNo=4\r\n", {.generation = 4}},
        {"[Generation]\r\nGenerationNo=255\r\n", {.generation = 255}},
        {"[Generation]\r\nGenerationNo=256\r\n", {.generation = 3}},
        {"[Generation]\r\nGenerationNo=0\r\n", {.generation = 3}},
        {"[Generation]\r\nGenerationNo=-1\r\n", {.generation = 3}},
        {"[Generation]\r\nGenerationNo=abc\r\n", {.generation = 3}},
        {"[Generation]\r\nGenerationNo=\r\n", {.generation = 3}},
        {"[Port]\r\nPort=6000\r\n", {.port = 6000}},
        {"[Port]\r\nPort=0\r\n", {.port = 0}},
        {"[Port]\r\nPort=65535\r\n", {.port = 65535}},
        {"[Port]\r\nPort=-1\r\n", {.port = 15000}},
        {"[Port]\r\nPort=65536\r\n", {.port = 15000}},
        {"[Port]\r\nPort=text\r\n", {.port = 15000}},
        {"[Port]\r\nPort=\r\n", {.port = 15000}},
        // IDs keep their low eight bits.
        {"[SubnetID]\r\nSubnetID=300\r\n[DeviceID]\r\nDeviceID=256\r\n",
         {.subnet = 44, .device = 0}},
        {"[IP]\r\nMUTE=1\r\nVOL=35\r\n", {.mute = true, .volume = 35}},
        {"[IP]\r\nMUTE=0\r\nVOL=60\r\n", {.mute = false, .volume = 60}},
        // Sections and keys match without regard to case.
        {"[SUBNETID]\r\nsubnetid=1\r\n[deviceid]\r\nDEVICEID=250\r\n[port]\r\nPORT=6000\r\n"
         "[GENERATION]\r\ngenerationno=4\r\n",
         {.subnet = 1, .device = 250, .port = 6000, .generation = 4}},
        // A typo in one entry reads as that entry's default; the rest is still
        // read, so the port and the local address are not lost to it.
        {"[SubnetID]\r\nSubnetID=1x\r\n[DeviceID]\r\nDeviceID=9\r\n[Port]\r\nPort=6000\r\n"
         "[IP]\r\nMUTE=yes\r\nVOL=loud\r\n",
         {.device = 9, .port = 6000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        OwnSubnetID = OwnDeviceID = BusGeneration = 77;
        UDPPort = 77;
        LocalIPString.clear();
        status.panels.clear();
        Load(c.body);
        EXPECT_EQ(OwnSubnetID, c.read.subnet);
        EXPECT_EQ(OwnDeviceID, c.read.device);
        EXPECT_EQ(UDPPort, c.read.port);
        EXPECT_EQ(BusGeneration, c.read.generation);
        EXPECT_EQ(player.Mute(), c.read.mute);
        EXPECT_EQ(player.Volume(), c.read.volume);
        EXPECT_EQ(LocalIPString, "127.0.0.1");
        EXPECT_EQ(status.panels[1],
                  QString("Subnet ID:%1 Device ID:%2").arg(c.read.subnet).arg(c.read.device));
        EXPECT_EQ(status.panels[2], "IP:127.0.0.1");
        CloseIniFiles();
    }
    EXPECT_TRUE(messages.messages.empty());
}

// On a machine whose only interfaces are one at 198.51.100.7 and loopback, a
// configured address it does not have (as at boot, before the network is
// up) gives way to 198.51.100.7 for this run, and the status bar says so;
// the file keeps the installer's address. With none configured, the file
// then names the one in use.
TEST_F(SettingsTest, AnAddressTheMachineLacksIsKeptInTheFile) {
    struct Case {
        const char* ini;
        const char* filed; // [ip] ip afterwards
        const char* note;  // the status bar's note
    };
    const Case cases[] = {
        {"[ip]\r\nip=203.0.113.77\r\n", "203.0.113.77",
         "Configured address 203.0.113.77 not found; using 198.51.100.7"},
        {"", "198.51.100.7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        folder.writeFile("Database/System.ini", c.ini);
        status.panels[3].clear();
        OpenIniFiles();
        QString why;
        if (!RunInPrivateNetwork(
                "198.51.100.7", [&] { LoadSystemSettings(&player, &status); }, &why))
            GTEST_SKIP() << "no private network here: " << why.toStdString();
        CloseIniFiles();
        EXPECT_EQ(LocalIPString, "198.51.100.7");
        EXPECT_EQ(TIniFile(folder.file("Database/System.ini")).ReadString("ip", "ip", QString()),
                  c.filed);
        EXPECT_EQ(status.panels[2], "IP:198.51.100.7");
        EXPECT_EQ(status.panels[3], c.note);
    }
}
} // namespace
