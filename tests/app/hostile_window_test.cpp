// The real window on backups a stranger edited: it starts, scans, previews
// and exports them without reading anything outside the backup, without
// hanging on a FIFO, and without holding the GUI thread on a long text.

#include "tests/support/eventwait.h"
#include "app/veldruneappdelegate.h"
#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "widgets/prconversationview.h"
#include "results/prexportrun.h"
#include "results/prresultviewcontroller.h"
#include "widgets/prsharedcontrols.h"
#include "results/prthumgrid.h"
#include "tests/support/hostilebackups.h"
#include "tests/support/plaintextwalk.h"
#include "tests/support/qtprinters.h"
#include "tests/support/windowtesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Writes edited backups under a temporary home's MobileSync/Backup folder with the hostile
// helpers, opens the real main window over them and checks that it starts, scans, previews and
// exports. SetUp only computes the backup root and swaps PRReveal's strategies for two that return
// true without doing anything; Paths is pointed at the home in openWindow, so each test writes its
// backups before calling it. scanFirstBackup clicks the home tile and waits for the scan, and
// exportEverything ticks every category and the first backup file row, then accepts the save panel
// and returns the run's Result. TearDown destroys the window before clearing the home and
// restoring the previous strategies.
constexpr int kScanTimeoutMs = testsupport::kEventWaitMs;

class HostileWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The backup root under the temporary home; each backup made by make() lands in its own
        // subfolder here.
        m_root = m_home.path() + QStringLiteral("/Library/Application Support/MobileSync/Backup");
        // The replacement strategies accept any path or URL and return true without acting, so a
        // reveal from the window opens nothing outside the test; the returned set is restored in
        // TearDown.
        m_previous = PRReveal::setStrategies({[](const QString &) { return true; }, [](const QUrl &) { return true; }});
    }

    void TearDown() override
    {
        // The window goes before the home and the strategies are restored, so nothing it does
        // while closing uses the restored ones.
        m_delegate.reset();
        Paths::setHomeFolder(QString());
        PRReveal::setStrategies(m_previous);
    }

    // A failed write is recorded by EXPECT_TRUE, but the test goes on with whatever Backup was
    // filled in.
    hostile::Backup make(const QString &name, const char *version)
    {
        hostile::Backup backup;
        EXPECT_TRUE(hostile::writeBackup(m_root + QLatin1Char('/') + name, QLatin1String(version), backup));
        return backup;
    }
    // A folder under the temporary home but beside the backup root, holding the targets of the
    // links that point out of a backup.
    QString outside() const { return m_home.path() + QStringLiteral("/outside"); }

    void openWindow()
    {
        // The home folder must be set before the delegate is created, since the window lists
        // backups from it.
        Paths::setHomeFolder(m_home.path());
        m_delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        m_delegate->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_delegate->mainWindow()));
    }

    PRResultViewController *scanFirstBackup()
    {
        // Clicks the home tile by object name; if the result page's scan has not ended it waits
        // once for scanEnded, and returns null on timeout or when there is no result page.
        QTest::mouseClick(m_delegate->mainWindow()->findChild<PRViewButton *>(QStringLiteral("iTunesBackupButton")),
                          Qt::LeftButton);
        PRResultViewController *page = m_delegate->GetresultViewController();
        if (page && !page->scanFinished()) {
            QSignalSpy ended(page, &PRResultViewController::scanEnded);
            if (!ended.wait(kScanTimeoutMs))
                return nullptr;
        }
        return page;
    }

    // Every record of every category and every backup file ticked, then
    // exported into a new folder; the result of the run.
    PRExportRun::Result exportEverything(PRResultViewController *page, const QString &target)
    {
        using Show = void (PRResultCategories::*)();
        // Shows the eight categories in turn through member function pointers; selectAllBtn is
        // clicked only when enabled and unchecked, because a click toggles it and would untick a
        // category already ticked.
        for (Show show :
             {&PRResultCategories::actContact, &PRResultCategories::actMessage, &PRResultCategories::actNote,
              &PRResultCategories::actCallHistory, &PRResultCategories::actBookMark, &PRResultCategories::actCalender,
              &PRResultCategories::actFaceTwitter, &PRResultCategories::actPhoto}) {
            (page->categories().*show)();
            auto *selectAll = testsupport::child<QCheckBox>(page, "selectAllBtn");
            if (selectAll->isEnabled() && !selectAll->isChecked())
                selectAll->click();
        }
        // Then the backup file browser, whose first top-level row is ticked through the model's
        // CheckStateRole rather than a click.
        page->categories().actBackUpBoswer();
        auto *tree = testsupport::child<PRTreeOutlineModel>(page, "treeController");
        tree->setData(tree->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        // Ticking must have enabled saveBtn; otherwise the click below opens no panel.
        EXPECT_TRUE(testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());
        testsupport::child<QPushButton>(page, "saveBtn")->click();
        // The save panel is found on the page's window by object name; without it the function
        // returns an empty Result.
        auto *panel = testsupport::child<QFileDialog>(page->window(), "savePanel");
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return {};
        // The spy exists before accept is invoked, so an exportEnded emitted at once is not lost;
        // accept is invoked through the meta-object by name.
        QSignalSpy ended(page, &PRResultViewController::exportEnded);
        panel->selectFile(target);
        QMetaObject::invokeMethod(panel, "accept");
        EXPECT_TRUE(ended.wait(kScanTimeoutMs));
        // The first argument of the first exportEnded carries the Result; an empty Result stands
        // when no signal came.
        return ended.isEmpty() ? PRExportRun::Result{} : ended.first().first().value<PRExportRun::Result>();
    }

    QTemporaryDir m_home;
    QString m_root;
    PRReveal::Strategies m_previous;
    std::unique_ptr<VeldruneAppDelegate> m_delegate;
};

TEST_F(HostileWindow, StartsWhateverTheBackupListsAre)
{
    // Each of these once kept the window from appearing, or crashed it.
    const hostile::Backup fifo = make(QStringLiteral("0001-fifo"), "14.2");
    // Both plists of the first backup become FIFOs: opening one for reading would wait for a
    // writer that never comes.
    ASSERT_TRUE(hostile::replaceWithFifo(fifo.folder + QStringLiteral("/Info.plist")));
    ASSERT_TRUE(hostile::replaceWithFifo(fifo.folder + QStringLiteral("/Manifest.plist")));
    const hostile::Backup zero = make(QStringLiteral("0002-zero"), "14.2");
    // Info.plist becomes a link to /dev/zero, which yields zero bytes without end.
    ASSERT_TRUE(hostile::replaceWithLink(zero.folder + QStringLiteral("/Info.plist"), QStringLiteral("/dev/zero")));
    const hostile::Backup deep = make(QStringLiteral("0003-deep"), "14.2");
    // Info.plist files nested 200000 levels deep as XML and 100000 levels deep as binary.
    ASSERT_TRUE(hostile::writeFile(deep.folder + QStringLiteral("/Info.plist"), hostile::deepXmlPlist(200000)));
    const hostile::Backup deepBinary = make(QStringLiteral("0004-deep-binary"), "14.2");
    ASSERT_TRUE(hostile::writeFile(deepBinary.folder + QStringLiteral("/Info.plist"), hostile::deepBinaryPlist(100000)));

    openWindow();
    // The three with a readable Manifest.plist stay in the list.
    EXPECT_EQ(m_delegate->GetPRIOSDeviceController()->rowCount(), 3);
}

TEST_F(HostileWindow, NothingOutsideTheBackupIsReadOrExported)
{
    const hostile::Backup backup = make(QStringLiteral("0001"), "14.2");
    // Numbers the outside files f1 to f4, one per link.
    int n = 0;
    // Four stored files, found by domain and suffix or by domain and path, each replaced by a link
    // to its own outside file holding the bytes given.
    for (const QString &stored :
         {backup.storedBySuffix(QStringLiteral("CameraRollDomain"), QStringLiteral(".JPG")),
          backup.storedBySuffix(QStringLiteral("AppDomain-com.facebook"), QString()),
          backup.storedBySuffix(QStringLiteral("MediaDomain"), QStringLiteral("Contact.vcf")),
          backup.storedByPath(QStringLiteral("HomeDomain"), QStringLiteral("Library/Safari/Bookmarks.db"))}) {
        // storedBySuffix and storedByPath give an empty path when no entry matches, which would
        // make the link target nothing.
        ASSERT_FALSE(stored.isEmpty());
        ASSERT_TRUE(hostile::replaceWithLink(
            stored, hostile::outsideFile(outside(), QStringLiteral("f%1").arg(++n), QByteArrayLiteral("\xff\xd8\xff\xe0"))));
    }
    openWindow();
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // Showing photos makes the page read the linked pictures for previews before the export
    // starts.
    page->categories().actPhoto();

    QTemporaryDir target;
    const PRExportRun::Result result = exportEverything(page, target.filePath(QStringLiteral("Recovered")));
    // More than 10 files written shows the export ran rather than refusing everything;
    // filesHoldingMarker lists exported files holding the outside files' marker, and must list
    // none.
    EXPECT_GT(result.written, 10);
    EXPECT_EQ(hostile::filesHoldingMarker(target.path()), QStringList());
}

TEST_F(HostileWindow, PipesNeverHoldTheWindow)
{
    const hostile::Backup backup = make(QStringLiteral("0001"), "14.2");
    const QString sms = backup.storedByPath(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"));
    // The database's -wal companion becomes a FIFO; SQLite looks for the write-ahead log beside
    // the database when it opens it.
    ASSERT_TRUE(hostile::replaceWithFifo(sms + QStringLiteral("-wal")));
    ASSERT_TRUE(hostile::replaceWithFifo(backup.storedBySuffix(QStringLiteral("MediaDomain"), QStringLiteral("Contact.vcf"))));
    // Every picture of the camera roll, so the first preview meets one.
    for (const auto &e : backup.entries) {
        // Only entries of kind File whose stored file was written are replaced; the others have
        // nothing on disk to replace.
        if (e.domain == QStringLiteral("CameraRollDomain") && e.storedFileWritten
            && e.kind == samplegen::EntryKind::File) {
            ASSERT_TRUE(hostile::replaceWithFifo(e.storedPath));
        }
    }

    openWindow();
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // Showing photos and messages makes the page read the FIFOs, for previews and for the message
    // database.
    page->categories().actPhoto();
    page->categories().actMessage();
    QTemporaryDir target;
    // The export's result is not checked; the test asks only that nothing waits on a FIFO.
    exportEverything(page, target.filePath(QStringLiteral("Recovered")));
    // Closing joins every worker: none of them may be waiting on a FIFO.
    m_delegate.reset();
}

class HostileLongMessage : public HostileWindow, public ::testing::WithParamInterface<qsizetype>
{
};

// 1 MB once took minutes to lay out; 150 MB overflowed Qt's text layout.
INSTANTIATE_TEST_SUITE_P(Sizes, HostileLongMessage, ::testing::Values(qsizetype(1) << 20, qsizetype(150) << 20));

TEST_P(HostileLongMessage, NeverHoldsTheGuiThread)
{
    const hostile::Backup backup = make(QStringLiteral("0001"), "14.2");
    // longMessage writes one message of GetParam() size into the backup's messages.
    ASSERT_TRUE(hostile::longMessage(backup, GetParam()));
    openWindow();
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);

    // The probe runs from before the message category is shown until stop(), and worst() gives its
    // longest stall in milliseconds.
    testsupport::GuiProbe probe;
    page->categories().actMessage();
    // Selects each conversation in turn; qWait(20) runs the event loop between rows so each
    // selection's layout happens while the probe watches.
    const int conversations = testsupport::child<PRMessageTreeController>(page, "messageTreeController")->rowCount();
    for (int row = 0; row < conversations; ++row) {
        testsupport::child<QTableView>(page, "messageTreeTableView")->selectRow(row);
        QTest::qWait(20);
    }
    probe.stop();
    // The real bound is 100 ms; this leaves room for a sanitized run.
    EXPECT_LT(probe.worst(), 1500);
}

TEST_F(HostileWindow, ReportsKeepTheirNames)
{
    const hostile::Backup backup = make(QStringLiteral("0001"), "14.2");
    // spoofReportNames edits the backup's names before the window opens.
    ASSERT_TRUE(hostile::spoofReportNames(backup));
    openWindow();
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    QTemporaryDir target;
    const QString root = target.filePath(QStringLiteral("Recovered"));
    exportEverything(page, root);
    // The message report's path is fixed by the exporter; it must exist and hold neither the text
    // SPOOFED-REPORT nor a script tag.
    const QByteArray report = hostile::readFile(root + QStringLiteral("/Message/Message's Message.html"));
    EXPECT_FALSE(report.isEmpty());
    EXPECT_FALSE(report.contains("SPOOFED-REPORT"));
    EXPECT_FALSE(report.contains("<script"));
}

TEST_F(HostileWindow, MarkupNamesReadAsText)
{
    // Qt takes a tool tip that looks like markup for markup, and loads the
    // picture it names on the GUI thread.
    const hostile::Backup backup = make(QStringLiteral("0001"), "14.2");
    // Every name markupNames can reach is set to the image tag, with its slashes spelled as
    // `&#47;` entities.
    ASSERT_TRUE(hostile::markupNames(backup, QStringLiteral("<img src=\"&#47;nonexistent&#47;ostra-zero\">")));
    openWindow();
    // A lower bound on places keeps the check from passing when a view shows nothing, and any
    // wrong place is printed one per line.
    const auto expectShownAsWritten = [&](int atLeast) {
        const testsupport::ShownPlaces shown =
            testsupport::walkShownText(m_delegate->mainWindow(), QStringLiteral("ostra-zero"), QStringLiteral("<img src=\""));
        EXPECT_GE(shown.places, atLeast);
        EXPECT_TRUE(shown.wrong.isEmpty()) << qPrintable(shown.wrong.join(QLatin1Char('\n')));
    };
    expectShownAsWritten(1); // the backup list
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    page->categories().actPhoto();
    QCoreApplication::processEvents();
    expectShownAsWritten(2); // and the photo grid
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // preferFFmpegBackend runs before QApplication is created, as the platform variable does.
    preferFFmpegBackend();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
