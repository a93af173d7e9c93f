// The sidebar spinners while device pages load (started from any thread,
// ended by notifications posted on workers), the about box, the welcome and
// exit-feedback sheets, the web links and the read-only text field.

#include "tests/support/eventwait.h"
#include "app/prloadprogress.h"
#include "app/prtextfiled.h"
#include "app/secondarywindows.h"
#include "app/veldruneappdelegate.h"
#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "tests/support/windowtesting.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace {

using D = PRLoadProgress;

// The eight rows a load enables, with their spinners.
struct LoadRow
{
    // Object name of the sidebar QPushButton that a finished load enables, and of the QProgressBar
    // beside it that spins while that load runs.
    const char *button;
    const char *spinner;
};
// Built once, on the first call, as a function-local static. disableAllRows, enabledRows and the
// finish-without-start test all walk it in this order. So enabledRows lists names in this order,
// and the expected lists compared against it must follow it too: musicBtn comes before videoBtn.
const std::vector<LoadRow> &loadRows()
{
    static const std::vector<LoadRow> rows = {
        {"systemlibBtn", "circleSystemProgress"},     {"appBtn", "circleAppProgress"},
        {"photoBtn", "circlePhotoProgress"},          {"musicBtn", "circleMusicProgress"},
        {"videoBtn", "circleVideoProgress"},          {"transContactBtn", "circleContactProgress"},
        {"transMessageBtn", "circleMessageProgress"}, {"transNoteBtn", "circleNoteProgress"},
    };
    return rows;
}

// Keeps what the application logs while it lives.
class LogCapture
{
public:
    // Clears lines left from an earlier capture, then installs handle. It keeps the handler that
    // was active so handle can forward to it and the destructor can put it back.
    LogCapture()
    {
        std::lock_guard lock(s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the earlier handler; lines() can still be read afterwards, since the static list
    // is not cleared here.
    ~LogCapture() { qInstallMessageHandler(s_previous); }

    // Returns a copy taken under the lock, so a message logged from a worker thread while the test
    // reads cannot change the list mid-read.
    static QStringList lines()
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    // Records every message, from any thread, then forwards it so the usual output still appears.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            // The inner scope releases s_mutex before forwarding, so the earlier handler never
            // runs while the lock is held.
            std::lock_guard lock(s_mutex);
            s_lines << message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    // Inline statics: one mutex, one list and one saved handler shared by every capture in the
    // program.
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// Each test gets a fresh temporary home folder and a delegate built on the fixture's own
// NotificationCenter nc, which is where the tests post load finishes.
class ShellWindows : public ::testing::Test
{
protected:
    // The home folder is set before the delegate is constructed, so paths it resolves while being
    // built point into the temporary folder. A missing PRSecondaryWindows child stops the test
    // here rather than in a later null dereference.
    void SetUp() override
    {
        Paths::setHomeFolder(m_home.path());
        delegate = std::make_unique<VeldruneAppDelegate>(nc);
        delegate->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
        sheets = delegate->findChild<PRSecondaryWindows *>();
        ASSERT_NE(sheets, nullptr);
    }

    void TearDown() override
    {
        // The delegate goes first, while the temporary home is still the home folder; the folder
        // is reset only afterwards.
        delegate.reset();
        Paths::setHomeFolder(QString());
    }

    // Looked up on every call, not cached, so each check sees the button the window holds at that
    // moment.
    QPushButton *row(const char *name) const { return delegate->mainWindow()->findChild<QPushButton *>(name); }
    QProgressBar *spinner(const char *name) const { return inWindow<QProgressBar>(name); }
    PRLoadProgress *progress() const { return delegate->findChild<PRLoadProgress *>(); }

    // A QProgressBar whose maximum is 0 (range 0 to 0) draws as a busy indicator. isHidden checks
    // the bar's own hidden flag, regardless of whether its ancestors are shown.
    static bool spinning(const QProgressBar *bar) { return !bar->isHidden() && bar->maximum() == 0; }

    // Gives each load test a known start: no row is enabled, so enabledRows reflects only what the
    // test's loads enable.
    void disableAllRows()
    {
        for (const LoadRow &r : loadRows()) {
            ASSERT_NE(row(r.button), nullptr) << r.button;
            row(r.button)->setEnabled(false);
        }
    }

    // The rows enabled now, by name.
    QStringList enabledRows() const
    {
        // Collects names in loadRows order; the tests compare this list exactly, order included.
        QStringList names;
        for (const LoadRow &r : loadRows())
            if (row(r.button)->isEnabled())
                names << QLatin1String(r.button);
        return names;
    }

    // Members are destroyed in reverse order. So delegate goes before nc and m_home, and neither
    // the center it was built with nor the home folder is removed while it lives.
    QTemporaryDir m_home;
    NotificationCenter nc;
    std::unique_ptr<VeldruneAppDelegate> delegate;
    // A widget of the main window, found by its name as a user's tools find it.
    template<typename W>
    W *inWindow(const char *name) const
    {
        return testsupport::child<W>(delegate->mainWindow(), name);
    }
    // Not owned; found among the delegate's children in SetUp and valid for as long as the
    // delegate is.
    PRSecondaryWindows *sheets = nullptr;
};

// The pages start their loads and post their finishes on the GUI thread, so
// the sidebar follows at once.
TEST_F(ShellWindows, NotifiedLoadsSpinUntilTheirFinishIsPosted)
{
    // start is a PRLoadProgress member called through ->*. finished is the notification name
    // posted on nc. spinners and enables are the bars and rows that load touches.
    struct Load
    {
        void (D::*start)();
        const char *finished;
        std::vector<const char *> spinners;
        QStringList enables;
    };
    // The music load drives two spinners and enables two rows, musicBtn and videoBtn, in loadRows
    // order.
    const std::vector<Load> loads = {
        {&D::SystemlibhasStartHandle, "SystemlibhasFinished", {"circleSystemProgress"}, {"systemlibBtn"}},
        {&D::AppScanhasStartHandle, "AppScanFinished", {"circleAppProgress"}, {"appBtn"}},
        {&D::photoScanhasStartHandle, "photoScanFinished", {"circlePhotoProgress"}, {"photoBtn"}},
        {&D::musicScanhasStartHandle,
         "musicScanFinished",
         {"circleMusicProgress", "circleVideoProgress"},
         {"musicBtn", "videoBtn"}},
    };
    // expectedEnabled grows with each load. After load n, exactly the rows of loads 1 to n are
    // enabled, so a finish that enabled the wrong row, or an extra one, fails the comparison.
    disableAllRows();
    QStringList expectedEnabled;
    for (const Load &load : loads) {
        // Labels any failure inside this iteration with the notification name.
        SCOPED_TRACE(load.finished);
        for (auto field : load.spinners)
            ASSERT_TRUE(spinner(field)->isHidden());

        (progress()->*load.start)();
        for (auto field : load.spinners)
            EXPECT_TRUE(spinning(spinner(field)));
        // Starting a load spins its bars but enables nothing new.
        EXPECT_EQ(enabledRows(), expectedEnabled);

        // Checked right after post returns, with no waiting, so the sidebar must update
        // synchronously on this thread.
        nc.post(QString::fromLatin1(load.finished));
        expectedEnabled << load.enables;
        EXPECT_EQ(enabledRows(), expectedEnabled);
        for (auto field : load.spinners) {
            EXPECT_TRUE(spinner(field)->isHidden());
            // A non-zero maximum shows the bar has left busy mode, not merely been hidden.
            EXPECT_NE(spinner(field)->maximum(), 0);
        }
    }
}

// These three loads are ended by calling the finish handlers directly, not by posting
// notifications on nc.
TEST_F(ShellWindows, TransferPageLoadsSpinFromTheirStartToTheirFinish)
{
    struct Load
    {
        void (D::*start)();
        void (D::*finish)();
        const char *spinner;
        const char *button;
    };
    const std::vector<Load> loads = {
        {&D::contactScanhasStartHandle, &D::contactScanFinishedHandle, "circleContactProgress", "transContactBtn"},
        {&D::messageScanhasStartHandle, &D::messageScanFinishedHandle, "circleMessageProgress", "transMessageBtn"},
        {&D::noteScanhasStartHandle, &D::noteScanFinishedHandle, "circleNoteProgress", "transNoteBtn"},
    };
    disableAllRows();
    QStringList expectedEnabled;
    for (const Load &load : loads) {
        SCOPED_TRACE(load.button);
        // The transfer page calls on the GUI thread: the window follows at once.
        (progress()->*load.start)();
        EXPECT_TRUE(spinning(spinner(load.spinner)));
        EXPECT_EQ(enabledRows(), expectedEnabled);
        (progress()->*load.finish)();
        EXPECT_TRUE(spinner(load.spinner)->isHidden());
        expectedEnabled << QLatin1String(load.button);
        EXPECT_EQ(enabledRows(), expectedEnabled);
    }
}

// Every finish is delivered with no start before it. All eight rows must end enabled and all eight
// spinners hidden.
TEST_F(ShellWindows, AFinishWithoutAStartStillEnablesItsRows)
{
    disableAllRows();
    for (const char *name : {"SystemlibhasFinished", "AppScanFinished", "photoScanFinished", "musicScanFinished"})
        nc.post(QString::fromLatin1(name));
    progress()->contactScanFinishedHandle();
    progress()->messageScanFinishedHandle();
    progress()->noteScanFinishedHandle();
    EXPECT_EQ(enabledRows().size(), int(loadRows().size())) << qPrintable(enabledRows().join(u' '));
    for (const LoadRow &r : loadRows())
        EXPECT_TRUE(spinner(r.spinner)->isHidden()) << r.button;
}

// A music start spins the video spinner too but leaves the photo spinner alone; a single finish
// then enables both rows.
TEST_F(ShellWindows, AMusicLoadMarksAndEnablesTheVideoRowToo)
{
    disableAllRows();
    progress()->musicScanhasStartHandle();
    EXPECT_TRUE(spinning(spinner("circleMusicProgress")));
    EXPECT_TRUE(spinning(spinner("circleVideoProgress")));
    EXPECT_TRUE(spinner("circlePhotoProgress")->isHidden());

    nc.post(QStringLiteral("musicScanFinished"));
    EXPECT_EQ(enabledRows(), (QStringList{"musicBtn", "videoBtn"})) << qPrintable(enabledRows().join(u' '));
    EXPECT_TRUE(spinner("circleMusicProgress")->isHidden());
    EXPECT_TRUE(spinner("circleVideoProgress")->isHidden());
}

// Moving the box by (40, 30) before the second click makes any re-centering or recreation show up
// as a changed position.
TEST_F(ShellWindows, TheAboutBoxOpensOnceAndCarriesTheWayToBothSheets)
{
    delegate->navigation()->ClickAbout();
    QDialog *about = inWindow<QDialog>("aboutWindow");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    about->move(about->pos() + QPoint(40, 30));
    const QPoint placed = about->pos();
    delegate->navigation()->ClickAbout();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->pos(), placed);

    // Getting started: the welcome sheet, ended by its button.
    QTest::mouseClick(inWindow<QPushButton>("welcomeBtn"), Qt::LeftButton);
    // The welcome sheet must be window-modal and parented to the main window, so it blocks only
    // that window.
    EXPECT_TRUE(inWindow<QDialog>("leadWindow")->isVisible());
    EXPECT_EQ(inWindow<QDialog>("leadWindow")->windowModality(), Qt::WindowModal);
    EXPECT_EQ(inWindow<QDialog>("leadWindow")->parentWidget(), delegate->mainWindow());
    QTest::mouseClick(inWindow<QDialog>("leadWindow")->findChild<QPushButton *>(QStringLiteral("startBtn")), Qt::LeftButton);
    EXPECT_FALSE(inWindow<QDialog>("leadWindow")->isVisible());

    QTest::mouseClick(inWindow<QPushButton>("feedbackBtn"), Qt::LeftButton);
    EXPECT_TRUE(inWindow<QDialog>("cryWindow")->isVisible());
    // Cancel closes the feedback sheet without a click on any of its buttons.
    sheets->Cancel();
    EXPECT_FALSE(inWindow<QDialog>("cryWindow")->isVisible());
}

// Cancel must emit applicationTerminating zero times and Exit exactly once. After Exit,
// emailThread is still null, so Exit starts no sending thread.
TEST_F(ShellWindows, TheFeedbackSheetCancelsOrExits)
{
    QSignalSpy terminating(sheets, &PRSecondaryWindows::applicationTerminating);
    auto button = [&](const char *name) { return inWindow<QDialog>("cryWindow")->findChild<QPushButton *>(QLatin1String(name)); };

    sheets->showCryWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inWindow<QDialog>("cryWindow")));
    EXPECT_EQ(inWindow<QDialog>("cryWindow")->windowModality(), Qt::WindowModal);
    QTest::mouseClick(button("cancelBtn"), Qt::LeftButton);
    EXPECT_FALSE(inWindow<QDialog>("cryWindow")->isVisible());
    EXPECT_EQ(terminating.count(), 0);

    sheets->showCryWindow();
    QTest::mouseClick(button("exitBtn"), Qt::LeftButton);
    EXPECT_FALSE(inWindow<QDialog>("cryWindow")->isVisible());
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_EQ(sheets->emailThread(), nullptr);
}

TEST_F(ShellWindows, SendingEndsTheRunOnceWithoutSendingAnything)
{
    // Captures the log so the test can check the line written when nothing is sent.
    LogCapture log;
    QSignalSpy terminating(sheets, &PRSecondaryWindows::applicationTerminating);
    sheets->showCryWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inWindow<QDialog>("cryWindow")));
    QTest::mouseClick(inWindow<QDialog>("cryWindow")->findChild<QPushButton *>(QStringLiteral("sendBtn")), Qt::LeftButton);

    // The indicator sits in the sheet and spins while the thread runs.
    EXPECT_EQ(delegate->mainWindow()->findChildren<QProgressBar *>(QStringLiteral("senderIndicator")).size(), 1);
    // The indicator appears once, inside the feedback sheet rather than the main window, and spins
    // while sending runs.
    EXPECT_EQ(inWindow<QProgressBar>("senderIndicator")->window(), inWindow<QDialog>("cryWindow"));
    EXPECT_TRUE(spinning(inWindow<QProgressBar>("senderIndicator")));
    ASSERT_NE(testsupport::child<QTimer>(sheets, "emailTimer"), nullptr);
    EXPECT_TRUE(testsupport::child<QTimer>(sheets, "emailTimer")->isActive());
    // A 10000 ms timer bounds the send: whichever of the timer and the thread ends first ends the
    // run.
    EXPECT_EQ(testsupport::child<QTimer>(sheets, "emailTimer")->interval(), 10000);
    ASSERT_NE(sheets->emailThread(), nullptr);

    // QSignalSpy::wait only catches a new emission, so the count is checked first in case the
    // thread already finished.
    ASSERT_TRUE(terminating.count() == 1 || terminating.wait(testsupport::kEventWaitMs));
    EXPECT_FALSE(inWindow<QDialog>("cryWindow")->isVisible());
    EXPECT_TRUE(inWindow<QProgressBar>("senderIndicator")->isHidden());
    EXPECT_FALSE(testsupport::child<QTimer>(sheets, "emailTimer")->isActive());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Feedback: nothing was sent (no mail service).")));

    // The timer's end after the thread's changes nothing.
    sheets->SendEmialTimer_hander();
    EXPECT_EQ(terminating.count(), 1);
}

// The reverse order: the timeout handler runs right after Sender starts the thread, ending the run
// once and closing the sheet at once.
TEST_F(ShellWindows, TheTimerEndingFirstLeavesTheThreadNothingToEnd)
{
    QSignalSpy terminating(sheets, &PRSecondaryWindows::applicationTerminating);
    sheets->showCryWindow();
    sheets->Sender();
    sheets->SendEmialTimer_hander();
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(inWindow<QDialog>("cryWindow")->isVisible());

    // The thread's window half arrives afterwards and finds the run over.
    QThread *thread = sheets->emailThread();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }));
    // Delivers events queued for sheets once the thread has finished, so the thread's late
    // completion is handled now and must leave the count at 1.
    QCoreApplication::sendPostedEvents(sheets);
    EXPECT_EQ(terminating.count(), 1);

    // A second run can start and end again.
    sheets->showCryWindow();
    sheets->Sender();
    // Same idiom as above: accept an emission that already happened, or wait for the next one.
    ASSERT_TRUE(terminating.count() == 2 || terminating.wait(testsupport::kEventWaitMs));
    EXPECT_EQ(terminating.count(), 2);
}

TEST_F(ShellWindows, LinksOpenThroughTheDesktopOpener)
{
    QList<QUrl> opened;
    // The second strategy receives each opened URL; this lambda records it and returns true, so no
    // real browser is launched. The earlier strategies are returned so they can be restored.
    const PRReveal::Strategies previous = PRReveal::setStrategies({nullptr, [&](const QUrl &url) {
                                                                        opened << url;
                                                                        return true;
                                                                    }});
    QTest::mouseClick(inWindow<QPushButton>("homePageBtn"), Qt::LeftButton);
    QTest::mouseClick(inWindow<QPushButton>("checkupDateBtn"), Qt::LeftButton);
    QTest::mouseClick(inWindow<QPushButton>("helpPageBtn"), Qt::LeftButton);
    QTest::mouseClick(inWindow<QPushButton>("learnmoreBtn"), Qt::LeftButton);
    // Restored before any check, so the replacement strategies do not outlive this test's clicks.
    PRReveal::setStrategies(previous);

    // Listed in click order. Each must be a valid https URL and appear once, so two buttons
    // sharing a link would fail.
    const QList<QUrl> expected = {PRSecondaryWindows::homePageUrl(), PRSecondaryWindows::productPageUrl(),
                                  PRSecondaryWindows::helpPageUrl(), PRSecondaryWindows::resourcePageUrl()};
    EXPECT_EQ(opened, expected);
    for (const QUrl &url : expected) {
        EXPECT_TRUE(url.isValid()) << qPrintable(url.toString());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(expected.count(url), 1) << qPrintable(url.toString());
    }
}

TEST_F(ShellWindows, TheCompanionStepFindsNothingAndOnlyLogs)
{
    LogCapture log;
    // The step only logs the path it looks for beside the executable; it must create no TWAgent
    // entry under the temporary home.
    sheets->MoveAndRunTWAgent();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("twAppPath====") + QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/TWAgent.app")));
    EXPECT_TRUE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("TWAgent"))
                    .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("Library/Application Support/TWAgent"))));
}

// The field shows text that can be neither edited nor selected, by key or by mouse.
TEST(PRTextFiledTest, SwallowsClicksKeysAndRightClicks)
{
    QWidget host;
    auto *field = new PRTextFiled(QStringLiteral("Serial Number: F2LXK0ABHG7F"), &host);
    field->resize(300, 24);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    field->setFocus();
    EXPECT_TRUE(field->hasMouseTracking());

    // Keys that select or edit in a plain field.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_TRUE(field->selectedText().isEmpty());
    QTest::keyClicks(field, QStringLiteral("xyz"));
    EXPECT_EQ(field->text(), QStringLiteral("Serial Number: F2LXK0ABHG7F"));

    // A double click selects a word, a drag a stretch.
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_TRUE(field->selectedText().isEmpty());
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 12));
    QTest::mouseMove(field, QPoint(200, 12));
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(200, 12));
    EXPECT_TRUE(field->selectedText().isEmpty());

    // A right click never brings a menu (one that did would be closed here,
    // so a failure cannot hang the test).
    bool menuShown = false;
    // A zero-delay single shot fires only when an event loop runs. If the right click opened a
    // menu with its own loop, the timer would record the popup and close it, so the send below
    // returns either way.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    closer.start(0);
    field->setMenu(new QMenu(field));
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 12), field->mapToGlobal(QPoint(20, 12)));
    // sendEvent delivers synchronously, so by the next line the field has finished handling the
    // right click.
    QApplication::sendEvent(field, &rightClick);
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The field must accept the event, so it does not travel on to the host widget.
    EXPECT_TRUE(rightClick.isAccepted());
}

} // namespace

// The offscreen platform is set before QApplication is constructed, since the platform plugin is
// chosen there. Tests open and close sheets, so quitting on the last closed window is turned off.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFFmpegBackend();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
