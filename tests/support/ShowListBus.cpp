/*
 * Opens the folder's database and settings, fills a two-column show list and starts the selected
 * show whenever the selection changes. TearDown undoes these steps and fails the test if any
 * message box was recorded.
 */
#include "support/ShowListBus.h"

#include "app/Settings.h"
#include "platform/Pause.h"
#include "model/PublicVariable.h"
#include "playback/RunShow.h"
#include "playback/ShowModel.h"
#include "store/Database.h"

void ShowListBusTest::OpenShowList() {
    ASSERT_TRUE(pblConnectDB(folder.dbPath()));
    OpenIniFiles();
    list.setColumnCount(2);
    RefreshShowList(&list, &total);
    QObject::connect(&list, &QTreeWidget::itemSelectionChanged,
                     [this] { StartSelectedShow(&list, &player, CurrentShowIndex); });
}

void ShowListBusTest::TearDown() {
    SetPauseHandler({});
    LoopbackBusTest::TearDown();
    CloseIniFiles();
    pblDisconnectDB();
    ResetPublicVariables();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join("; ").toStdString();
}
