// Window geometry files: applied scaled from 1024 x 768 to the screen, written
// from the open windows; and the About window. Real widgets offscreen, real
// files in a temporary program folder.
#include "ui/FormPosition.h"
#include "app/MainCuelark.h"
#include "app/Settings.h"
#include "bus/Socket.h"
#include "editors/About.h"
#include "platform/Modal.h"
#include "platform/OpenUrl.h"
#include "model/PublicVariable.h"
#include "store/Database.h"
#include "support/FakePlayer.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"
#include "support/TempProgramFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A small window placed by hand, as a geometry file describes one.
class TestWindow : public QWidget {
  public:
    // Builds the design that every test compares against: a 300 x 200 window named frmTest, so its
    // geometry file is FormsDesignPosition/frmTest.ini. Five children sit directly in the window,
    // and chkOne sits inside panBox instead, which lets the tests see that loading and writing
    // also reach nested widgets.
    TestWindow() {
        setObjectName("frmTest");
        resize(300, 200);
        lblName = Make<QLabel>("lblName", {10, 12, 60, 20});
        lblName->setText("Name:");
        editName = Make<QLineEdit>("editName", {80, 10, 150, 24});
        btnPlain = Make<QPushButton>("btnPlain", {10, 150, 80, 30});
        bitbtnSave = Make<QPushButton>("bitbtnSave", {200, 150, 80, 30});
        panBox = Make<QWidget>("panBox", {10, 50, 200, 80});
        chkOne = new QCheckBox("One", panBox);
        chkOne->setObjectName("chkOne");
        chkOne->setGeometry(5, 5, 100, 20);
    }
    // Creates a child parented to this window, so Qt deletes it with the window, and gives it the
    // object name that geometry-file sections are matched against.
    template <typename W> W* Make(const char* name, QRect r) {
        auto* w = new W(this);
        w->setObjectName(name);
        w->setGeometry(r);
        return w;
    }
    // Raw pointers kept only so the tests can read and set child geometry directly; the window
    // owns the widgets.
    QLabel* lblName;
    QLineEdit* editName;
    QPushButton* btnPlain;
    QPushButton* bitbtnSave;
    QWidget* panBox;
    QCheckBox* chkOne;
};

// Each test gets its own temporary program folder, so geometry files never carry over between
// tests, and a recorder that captures message boxes instead of showing them.
class FormPositionTest : public ::testing::Test {
  protected:
    // Puts the text where loading looks for the window named windowName and where saving writes
    // it, as the read-back in the writing test shows.
    void Write(const QString& windowName, const QByteArray& text) {
        folder.writeFile("FormsDesignPosition/" + windowName + ".ini", text);
    }
    TempProgramFolder folder;
    MessageRecorder messages;
};

// The two axes scale separately: across by screen width over 1024, down by screen height over 768.
// The window size comes from the Form section and each control from the section named like it.
TEST_F(FormPositionTest, ScalesFromTheReferenceScreen) {
    Write("frmTest", "FormName=frmTest\r\n[Form]\r\nWidth=400\r\nHeight=300\r\n"
                     "[lblName]\r\nleft=100\r\ntop=60\r\nwidth=200\r\nheight=30\r\n\r\n"
                     "[editName]\r\nleft=100\r\ntop=60\r\nwidth=200\r\nheight=30\r\n\r\n"
                     "[btnPlain]\r\nleft=1\r\ntop=1\r\nwidth=1\r\nheight=1\r\n\r\n"
                     "[bitbtnSave]\r\nleft=2\r\ntop=6\r\nwidth=6\r\nheight=30\r\n\r\n");
    struct Case {
        QSize screen;
        QSize window;
        QRect edit;
        QPoint label;
        QRect button; // left 2 and width 6 scaled by 1.25: 2.5 and 7.5, halves to even
    };
    // The first row is the reference screen, so everything equals the file. In the second, 1280 /
    // 1024 = 1.25 and 1024 / 768 = 4/3, so Width 400 becomes 500 and Height 300 becomes 400, and
    // the edit's 100, 60, 200, 30 become 125, 80, 250, 40.
    const Case cases[] = {
        {{1024, 768}, {400, 300}, {100, 60, 200, 30}, {100, 60}, {2, 6, 6, 30}},
        {{1280, 1024}, {500, 400}, {125, 80, 250, 40}, {125, 80}, {2, 8, 8, 40}},
    };
    // A fresh window for each case, because loading changes the geometry the next case would start
    // from.
    for (const Case& c : cases) {
        TestWindow w;
        // Taken before loading to show that a label is only moved: the file's 200 x 30 never
        // reaches it.
        const QSize labelSize = w.lblName->size();
        ASSERT_TRUE(pblLoadFormPosition(&w, c.screen));
        EXPECT_EQ(w.size(), c.window);
        EXPECT_EQ(w.editName->geometry(), c.edit);
        // Loading also sets the edit's font family, on every screen size.
        EXPECT_EQ(w.editName->font().family(), "Arial");
        EXPECT_EQ(w.lblName->pos(), c.label);
        EXPECT_EQ(w.lblName->size(), labelSize); // labels keep their own size
        EXPECT_EQ(w.bitbtnSave->geometry(), c.button);
        EXPECT_EQ(w.btnPlain->geometry(), QRect(10, 150, 80, 30)); // plain buttons are skipped
        // A handled control without a section goes to 0, 0 with no size.
        EXPECT_EQ(w.panBox->geometry(), QRect(0, 0, 0, 0));
        // The reset reaches chkOne even though it sits inside panBox rather than in the window.
        EXPECT_EQ(w.chkOne->geometry(), QRect(0, 0, 0, 0));
    }
}

// Here the file names panBox and chkOne, which share a layout with an unnamed caption. chkOne must
// land at the file's place, and the caption must keep a laid-out size and position. panBox must
// end up with no layout.
TEST_F(FormPositionTest, WhatTheFileDoesNotNameKeepsItsLaidOutPlace) {
    Write("frmTest", "[Form]\r\nWidth=300\r\nHeight=200\r\n"
                     "[panBox]\r\nleft=10\r\ntop=50\r\nwidth=200\r\nheight=80\r\n"
                     "[chkOne]\r\nleft=120\r\ntop=5\r\nwidth=70\r\nheight=20\r\n");
    TestWindow w;
    // Both the caption and chkOne are managed by this row before loading.
    auto* row = new QHBoxLayout(w.panBox);
    auto* caption = new QLabel("Caption:", w.panBox); // no name, so no section
    row->addWidget(caption);
    row->addWidget(w.chkOne);
    ASSERT_TRUE(pblLoadFormPosition(&w, {1024, 768}));
    EXPECT_EQ(w.chkOne->geometry(), QRect(120, 5, 70, 20));
    // An unnamed widget has no section to be matched with. Unlike panBox in the first test, it is
    // not set to 0, 0 with no size.
    EXPECT_GT(caption->width(), 0);
    EXPECT_GT(caption->x() + caption->y(), 0) << "laid out, not dropped at 0,0";
    EXPECT_EQ(w.panBox->layout(), nullptr);
}

// Without a file the call returns false and changes nothing. The 1280 x 1024 screen would have
// scaled every value if anything had been applied.
TEST_F(FormPositionTest, NoFileLeavesTheWindowAsDesigned) {
    TestWindow w;
    EXPECT_FALSE(pblLoadFormPosition(&w, {1280, 1024}));
    EXPECT_EQ(w.size(), QSize(300, 200));
    EXPECT_EQ(w.editName->geometry(), QRect(80, 10, 150, 24));
}

TEST_F(FormPositionTest, MissingWidthTakesTheScreenAndABadValueStopsThere) {
    Write("frmTest", "[Form]\r\nHeight=384\r\n"
                     "[lblName]\r\nleft=8\r\ntop=8\r\n"
                     "[editName]\r\nleft=16\r\ntop=x\r\nwidth=100\r\nheight=20\r\n"
                     "[bitbtnSave]\r\nleft=40\r\ntop=40\r\nwidth=80\r\nheight=30\r\n");
    TestWindow w;
    ASSERT_TRUE(pblLoadFormPosition(&w, {1280, 1024}));
    EXPECT_EQ(w.size(), QSize(1280, 512));
    EXPECT_EQ(w.lblName->pos(), QPoint(10, 11));
    // editName stops the file: it and everything after keep their design.
    EXPECT_EQ(w.editName->geometry(), QRect(80, 10, 150, 24));
    EXPECT_EQ(w.bitbtnSave->geometry(), QRect(200, 150, 80, 30));
}

// The text starts with a Form section holding the window size. Then comes one section for each
// named control, in creation order with children after their parent: left, top, width, height and
// the Qt class name, with CRLF line ends and a blank line after each control section. btnPlain is
// left out, just as loading skips it.
TEST_F(FormPositionTest, WritesTheOpenWindowsTextAndReadsItBack) {
    TestWindow w;
    EXPECT_EQ(
        FormPositionText(&w),
        "FormName=frmTest\r\n[Form]\r\nWidth=300\r\nHeight=200\r\n"
        "[lblName]\r\nleft=10\r\ntop=12\r\nwidth=60\r\nheight=20\r\nclassname=QLabel\r\n\r\n"
        "[editName]\r\nleft=80\r\ntop=10\r\nwidth=150\r\nheight=24\r\n"
        "classname=QLineEdit\r\n\r\n"
        "[bitbtnSave]\r\nleft=200\r\ntop=150\r\nwidth=80\r\nheight=30\r\n"
        "classname=QPushButton\r\n\r\n"
        "[panBox]\r\nleft=10\r\ntop=50\r\nwidth=200\r\nheight=80\r\nclassname=QWidget\r\n\r\n"
        "[chkOne]\r\nleft=5\r\ntop=5\r\nwidth=100\r\nheight=20\r\nclassname=QCheckBox\r\n\r\n");

    // Shown because saving writes the open windows; the copy made afterwards is never shown.
    w.show();
    ASSERT_TRUE(pblSaveFormsPosition());
    EXPECT_EQ(folder.readFile("FormsDesignPosition/frmTest.ini"), FormPositionText(&w).toUtf8());
    // The copy's size and edit are scrambled first, so matching text proves that loading restored
    // them. At 1024 x 768 the scale is 1, so the round trip is exact.
    TestWindow copy;
    copy.resize(10, 10);
    copy.editName->setGeometry(1, 1, 1, 1);
    ASSERT_TRUE(pblLoadFormPosition(&copy, {1024, 768}));
    EXPECT_EQ(FormPositionText(&copy), FormPositionText(&w));

    // Without the folder: an error box and false.
    QDir(folder.file("FormsDesignPosition")).removeRecursively();
    EXPECT_FALSE(pblSaveFormsPosition());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, MsgKind::Error);
    EXPECT_TRUE(messages.messages[0].text.endsWith("(pblSaveFormsPosition)"));
}

// The About window arranges itself with a layout. After loading at 1280 x 1024, lblVersion must
// sit at 125, 80 (100 x 1.25, 60 x 4/3) with its own size. The window must be 515 x 443, from 412
// x 1.25 and 332 x 4/3 = 442.67 rounded.
TEST_F(FormPositionTest, AWindowsLayoutGivesWayToItsFile) {
    Write("frmAbout", "[Form]\r\nWidth=412\r\nHeight=332\r\n"
                      "[lblVersion]\r\nleft=100\r\ntop=60\r\nwidth=200\r\nheight=30\r\n");
    TfrmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QSize ownSize = about.findChild<QLabel*>("lblVersion")->size();
    ASSERT_TRUE(pblLoadFormPosition(&about, {1280, 1024}));
    // Lets queued events, such as layout requests, run before the checks, so the test sees that
    // they do not move the label back.
    QTest::qWait(0);
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->pos(), QPoint(125, 80));
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->size(), ownSize);
    EXPECT_EQ(about.size(), QSize(515, 443));
}

// The open-URL hook records addresses instead of opening them. Clicking Label4 opens its own text
// and changes its style sheet. A second About window starts with the first style again, so the
// mark lives only in the window that was clicked.
TEST_F(FormPositionTest, AboutShowsTheReleaseAndMarksTheVisitedLink) {
    QStringList opened;
    SetOpenUrlHook([&](const QString& address) { opened << address; });
    {
        TfrmAbout about;
        EXPECT_EQ(about.windowTitle(), "About");
        EXPECT_EQ(about.findChild<QLabel*>("lblAppName")->text(), "Cuelark");
        EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "V1.2");
        EXPECT_EQ(about.findChild<QLabel*>("lblBuildDate")->text(), "Build Jan 16,2012");
        EXPECT_TRUE(about.findChild<QLabel*>("Label4")->styleSheet().contains("#0000ff"));
        about.show();
        QTest::mouseClick(about.findChild<QLabel*>("Label4"), Qt::LeftButton);
        EXPECT_EQ(opened, QStringList({about.findChild<QLabel*>("Label4")->text()}));
        EXPECT_TRUE(about.findChild<QLabel*>("Label4")->styleSheet().contains("#804000"));
    }
    TfrmAbout again;
    EXPECT_TRUE(again.findChild<QLabel*>("Label4")->styleSheet().contains("#0000ff"));
    // The recording lambda refers to the local list opened, so it must not stay installed after
    // this test returns.
    SetOpenUrlHook({});
}

class MainWindowAboutTest : public ::testing::Test {
  protected:
    // The System.ini under Database is written before the main window is built. The public
    // variables are reset first so nothing is left from an earlier test.
    void SetUp() override {
        ResetPublicVariables();
        folder.writeFile("Database/System.ini", "[ip]\r\nip=127.0.0.1\r\n[Port]\r\nPort=0\r\n");
        window = std::make_unique<TfrmMainCuelark>(new FakePlayer);
    }
    // The window is destroyed before the UDP socket, the ini files and the database connection are
    // closed. The globals are reset last, so the next test starts from defaults.
    void TearDown() override {
        window.reset();
        SetModalHook({});
        pblCloseUDP();
        CloseIniFiles();
        pblDisconnectDB();
        ResetPublicVariables();
    }
    TempProgramFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TfrmMainCuelark> window;
};

// The modal hook returns 0 at once instead of running the dialog, and it counts only About
// dialogs. The two menu entries and the logo click must therefore give exactly 3.
TEST_F(MainWindowAboutTest, MenusAndTheLogoOpenAboutAndTheShortcutWritesFiles) {
    int opened = 0;
    SetModalHook([&](QDialog* dialog) {
        opened += qobject_cast<TfrmAbout*>(dialog) != nullptr;
        return 0;
    });
    for (QMenu* menu : {window->popmenuIcon, window->popmenuShowList}) {
        QAction* about = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "About...")
                about = a;
        ASSERT_TRUE(about);
        EXPECT_TRUE(about->isEnabled());
        about->trigger();
    }
    window->show();
    QTest::mouseClick(window->imgLogo, Qt::LeftButton);
    EXPECT_EQ(opened, 3);

    // Qt delivers window shortcuts only to the active window, so the Ctrl+Shift+F12 click waits
    // for activation. The written file must hold sections for lsvShow and wmp but none for
    // btnCreatePositionFiles.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(messages.texts(), QStringList({"Create files successfully!)"}));
    const QByteArray text = folder.readFile("FormsDesignPosition/frmMainCuelark.ini");
    EXPECT_TRUE(text.startsWith("FormName=frmMainCuelark\r\n[Form]\r\n"));
    EXPECT_TRUE(text.contains("[lsvShow]\r\n"));
    EXPECT_TRUE(text.contains("[wmp]\r\n"));
    EXPECT_FALSE(text.contains("btnCreatePositionFiles"));
}

} // namespace
