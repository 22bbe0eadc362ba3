// Feeds arbitrary datagrams through what a receive step does with them: the
// acceptance rules, then the universal-switch handler, with a real show list
// and database (filled by RefreshShowList) wired to StartSelectedShow as the
// main window wires it, and a small player that only keeps its state. No
// socket is open, so a reply is only recorded in the bus traffic, as "Not
// sent: no socket"; an error box ends the run. A simple model of the handler
// says what must have happened: which show is selected, started and loaded,
// what the player was told, what the handler reports, and the one reply (or
// none).
//
// The four address octets at the front of a datagram are never looked at by
// the program, so the target reads the starting state from them: which show
// plays, whether the player is paused, whether the program is closing, and
// whether the body is also handed over cut short.
#include "FuzzSupport.h"
#include "bus/BusTraffic.h"
#include "bus/Packet.h"
#include "bus/Socket.h"
#include "model/PublicVariable.h"
#include "platform/Player.h"
#include "playback/ReceiveStep.h"
#include "playback/RunShow.h"
#include "playback/ShowModel.h"
#include "store/Database.h"
#include "store/IniFile.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t OwnSubnet = 1;
constexpr uint8_t OwnDevice = 250;

// Keeps what the handler and StartSelectedShow ask of it; no media, no signals.
class TinyPlayer : public IPlayer {
  public:
    QString URL() const override { return url; }
    void SetURL(const QString& u) override {
        ++setURLs;
        if (u == url)
            return;
        url = u;
        position = 0;
        state = u.isEmpty() ? psStopped : psTransitioning;
    }
    int PlayState() const override { return state; }
    void Play() override {
        ++plays;
        if (!url.isEmpty())
            state = psPlaying;
    }
    void Pause() override {
        if (state == psPlaying)
            state = psPaused;
    }
    void Stop() override {
        ++stops;
        state = psStopped;
        position = 0;
    }
    double CurrentPosition() const override { return position; }
    void SetCurrentPosition(double s) override { position = s; }
    int Volume() const override { return 50; }
    void SetVolume(int) override {}
    bool Mute() const override { return false; }
    void SetMute(bool) override {}
    bool FullScreen() const override { return false; }
    void SetFullScreen(bool) override {}

    QString url;
    int state = psStopped;
    double position = 0;
    int setURLs = 0;
    int plays = 0;
    int stops = 0;
};

struct ShowRow {
    int32_t id;
    uint8_t active;
    uint8_t switchID;
    const char* url;
};
// Two shows on switch 2 (the first wins), one on switch 3 not activated, and
// two shows sharing their media. Show n has n time points, so the number
// loaded tells which show was loaded.
constexpr ShowRow ShowRows[] = {
    {1, 1, 1, "/media/one.webm"},  {2, 1, 2, "/media/two.webm"}, {3, 1, 2, "/media/three.webm"},
    {4, 0, 3, "/media/four.webm"}, {5, 1, 4, "/media/one.webm"}, {6, 1, 0, "/media/six.webm"},
};
constexpr int ShowCount = static_cast<int>(std::size(ShowRows));

QTreeWidget* List = nullptr;
TinyPlayer* Player = nullptr;
int CurrentShowIndex = -1;
// Shows as RefreshShowList left them, time points not loaded.
std::vector<TShow> ListedShows;

void SetUpOnce() {
    static QTemporaryDir dir;
    Check(dir.isValid());
    QFile ini(dir.filePath("Show.ini"));
    Check(ini.open(QIODevice::WriteOnly));
    for (const ShowRow& r : ShowRows)
        ini.write(QString("[%1]\r\nShowName=Show %1\r\nURL=%2\r\n").arg(r.id).arg(r.url).toUtf8());
    ini.close();
    ShowIniFile = new TIniFile(dir.filePath("Show.ini"));

    const QString db = dir.filePath("DB.sqlite");
    CreateDatabaseFromScript(CUELARK_SOURCE_DIR "/resources/Database/DB.sql", db);
    Check(pblConnectDB(db));
    for (int i = 0; i < ShowCount; ++i) {
        const ShowRow& r = ShowRows[i];
        DBQuery1->SetSQL(QString("insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,"
                                 "UniversalSwitchID) values(%1,%2,%3,%4)")
                             .arg(r.id)
                             .arg(i)
                             .arg(r.active)
                             .arg(r.switchID));
        DBQuery1->ExecSQL();
        for (int point = 1; point <= r.id; ++point) {
            DBQuery1->SetSQL(QString("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) "
                                     "values(%1,%2,%3)")
                                 .arg(r.id)
                                 .arg(point)
                                 .arg(point * 10));
            DBQuery1->ExecSQL();
        }
    }

    List = new QTreeWidget;
    List->setColumnCount(2);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    static QLabel total;
    RefreshShowList(List, &total);
    Check(List->topLevelItemCount() == ShowCount && Shows.size() == size_t(ShowCount));
    for (int i = 0; i < ShowCount; ++i) {
        const ShowRow& r = ShowRows[i];
        Check(Shows[i].ShowID == r.id && Shows[i].URL == r.url &&
              Shows[i].ActivedUniversalSwitch == r.active &&
              Shows[i].UniversalSwitchID == r.switchID && Shows[i].TimePoints.empty());
        Check(List->topLevelItem(i)->text(0) == QString("Show %1").arg(r.id));
    }
    ListedShows = Shows;
    Player = new TinyPlayer;
    QObject::connect(List, &QTreeWidget::itemSelectionChanged,
                     [] { StartSelectedShow(List, Player, CurrentShowIndex); });
}

// The starting state, from the address octets the program ignores.
struct Start {
    int playingRow = -1; // -1: nothing loaded yet
    bool paused = false;
    bool closing = false;
    int cutTo = -1; // also hand the body over cut to this length (0 to 10)
};

Start StartFrom(const uint8_t* data, size_t size) {
    Start s;
    const uint8_t a = size > 0 ? data[0] : 0;
    const uint8_t b = size > 1 ? data[1] : 0;
    s.playingRow = a % (ShowCount + 1) - 1;
    s.paused = b & 1;
    s.closing = (b & 0x0E) == 0x0E; // rarely: most inputs should reach the handler
    if (b & 0x10)
        s.cutTo = (b >> 5) % 11;
    return s;
}

void Arrange(const Start& s) {
    QSignalBlocker quiet(List);
    Shows = ListedShows;
    OwnSubnetID = OwnSubnet;
    OwnDeviceID = OwnDevice;
    BusGeneration = 3;
    LocalIPOctets = {127, 0, 0, 1};
    LocalIPString = "127.0.0.1";
    AppClosing = s.closing;
    List->clearSelection();
    List->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    Player->url.clear();
    Player->state = IPlayer::psStopped;
    PlayingShowID = -1;
    CurrentShowIndex = -1;
    if (s.playingRow >= 0) {
        QTreeWidgetItem* item = List->topLevelItem(s.playingRow);
        List->setCurrentItem(item);
        item->setSelected(true);
        Player->url = ShowRows[s.playingRow].url;
        Player->state = s.paused ? IPlayer::psPaused : IPlayer::psPlaying;
        PlayingShowID = ShowRows[s.playingRow].id;
        CurrentShowIndex = s.playingRow;
    }
    Player->setURLs = Player->plays = Player->stops = 0;
    BusTraffic().Clear();
}

// The datagrams sent since Arrange, none of which can have left.
std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> sent;
    for (const TBusFrame& frame : BusTraffic().Since(0)) {
        if (frame.direction != TBusDirection::Sent)
            continue;
        Check(frame.result == "Not sent: no socket");
        sent.push_back(frame.bytes);
    }
    return sent;
}

// The row whose show has its time points loaded (-1 when none has), and
// whether that is the only one.
int LoadedRow() {
    int loaded = -1;
    for (int i = 0; i < ShowCount; ++i) {
        if (Shows[i].TimePoints.empty())
            continue;
        Check(loaded < 0);
        Check(Shows[i].TimePoints.size() == size_t(ShowRows[i].id));
        loaded = i;
    }
    return loaded;
}

int SelectedRow() {
    const auto items = List->selectedItems();
    return items.size() == 1 ? List->indexOfTopLevelItem(items[0]) : -1;
}

// What the handler must do with a body, and what it reports, worked out from
// the show table alone.
struct Expected {
    bool acts = false;
    int row = -1;
    uint8_t number = 0, status = 0, toSubnet = 0, toDevice = 0;
    QString result;
};

Expected Model(const std::vector<uint8_t>& body, const Start& s) {
    Expected e;
    if (body.size() < 11) {
        e.result = "Rejected: bad length";
        return e;
    }
    if (body[7] != OwnSubnet || body[8] != OwnDevice) {
        e.result = "Not for this device";
        return e;
    }
    if (body[5] != 0xE0 || body[6] != 0x1C) {
        e.result = "Ignored: not a universal switch";
        return e;
    }
    if (s.closing) {
        e.result = "Ignored: the program is closing";
        return e;
    }
    e.number = body[9];
    e.result = QString("No show bound to switch %1").arg(e.number);
    for (int i = 0; i < ShowCount; ++i) {
        if (ShowRows[i].active == 1 && ShowRows[i].switchID == e.number) {
            e.acts = true;
            e.row = i;
            break;
        }
    }
    if (!e.acts)
        return e;
    e.toSubnet = body[1];
    e.toDevice = body[2];
    e.status = body[10];
    const int id = ShowRows[e.row].id;
    if (e.status == 0)
        e.result = QString("Stopped show %1").arg(id);
    else if (s.playingRow >= 0 && ShowRows[s.playingRow].id == id)
        e.result = QString("Played show %1 (Show %1)").arg(id);
    else
        e.result = QString("Started show %1 (Show %1)").arg(id);
    return e;
}

void CheckReply(const Expected& e) {
    const std::vector<std::vector<uint8_t>> sent = Sent();
    if (!e.acts) {
        Check(sent.empty());
        return;
    }
    Check(sent.size() == 1);
    const std::vector<uint8_t>& d = sent[0];
    Check(d.size() == 29);
    Check(d[0] == 127 && d[1] == 0 && d[2] == 0 && d[3] == 1);
    Check(std::memcmp(d.data() + 4, "ZEVIZARERE", 10) == 0);
    const auto reply = pblAcceptDatagram(d);
    Check(reply.has_value());
    const std::vector<uint8_t>& r = *reply;
    Check(r.size() == 13 && r[0] == 13);
    Check(r[1] == OwnSubnet && r[2] == OwnDevice && r[3] == 0xFF && r[4] == 0xFD);
    Check(r[5] == 0xE0 && r[6] == 0x1D);
    Check(r[7] == e.toSubnet && r[8] == e.toDevice);
    Check(r[9] == e.number && r[10] == e.status);
}

void CheckEffects(const Expected& e, const Start& s) {
    const int startRow = s.playingRow;
    if (!e.acts) {
        Check(Player->setURLs == 0 && Player->plays == 0 && Player->stops == 0);
        Check(SelectedRow() == startRow);
        Check(LoadedRow() < 0);
        return;
    }
    const ShowRow& show = ShowRows[e.row];
    if (e.status == 0) {
        Check(Player->stops == 1 && Player->plays == 0 && Player->setURLs == 0);
        Check(Player->state == IPlayer::psStopped);
        Check(SelectedRow() == startRow);
        Check(LoadedRow() < 0);
        return;
    }
    Check(Player->stops == 0);
    Check(SelectedRow() == e.row);
    if (startRow >= 0 && ShowRows[startRow].id == show.id) {
        // The playing show itself: resumed, nothing loaded.
        Check(Player->plays == 1 && Player->setURLs == 0 && LoadedRow() < 0);
        Check(CurrentShowIndex == startRow);
    } else {
        Check(CurrentShowIndex == e.row);
        const bool sameMedia = startRow >= 0 && QString(ShowRows[startRow].url) == show.url;
        if (sameMedia) {
            // Shared media: the current show changes, nothing is loaded.
            Check(LoadedRow() < 0 && Player->setURLs == 0);
            Check(PlayingShowID == ShowRows[startRow].id);
        } else {
            Check(LoadedRow() == e.row);
            Check(Player->setURLs == 1 && PlayingShowID == show.id);
        }
        Check(Player->plays >= 1);
    }
    Check(Player->state == IPlayer::psPlaying);
    Check(Player->url == show.url);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the database keeps its connection to the end, and
    // Qt's SQL module would clean it up from the application's destructor
    // after its own statics are gone.
    new QApplication(*argc, *argv);
    // Nothing here may end in an error box.
    TrapOnMessageBoxes();
    // A line for every show started would drown the fuzzer's own output;
    // warnings still show.
    QLoggingCategory::setFilterRules("cuelark.*.info=false");
    SetUpOnce();
    Check(pblSocketDescriptor() < 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2000)
        return 0;
    const Start start = StartFrom(data, size);
    Arrange(start);

    if (size > static_cast<size_t>(UDPReceiveBufferSize)) {
        // The receive call refuses such a datagram; the rules refuse it as well.
        Check(!pblAcceptDatagram(std::vector<uint8_t>(data, data + size)));
        return 0;
    }
    // As the receive step holds it: in its zero-filled buffer.
    std::array<uint8_t, UDPReceiveBufferSize> buffer{};
    if (size > 0)
        std::memcpy(buffer.data(), data, size);
    const auto body = pblAcceptDatagram(std::span<const uint8_t>(buffer.data(), size));
    if (!body) {
        Check(Sent().empty());
        return 0;
    }

    // Exactly sized, so that any read past the body shows under AddressSanitizer.
    const std::vector<uint8_t> exact(*body);
    if (start.cutTo >= 0) {
        const std::vector<uint8_t> cut(exact.begin(),
                                       exact.begin() + std::min<size_t>(start.cutTo, exact.size()));
        Check(HandleUniversalSwitch(cut.data(), cut.size(), List, Player) ==
              "Rejected: bad length");
        Check(Sent().empty());
        Check(Player->setURLs == 0 && Player->plays == 0 && Player->stops == 0);
        Check(SelectedRow() == start.playingRow);
    }

    const Expected expected = Model(exact, start);
    Check(HandleUniversalSwitch(exact.data(), exact.size(), List, Player) == expected.result);
    CheckReply(expected);
    CheckEffects(expected, start);
    AppClosing = false;
    return 0;
}
