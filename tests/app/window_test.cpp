// The real window driven as a user drives it: a home folder with generated
// backups, the backup tile, the scan to its end, the results, another
// backup from the pop-up, an encrypted one, and the exit confirmation.

#include "app/navigation.h"
#include "app/veldruneappdelegate.h"
#include "tests/support/windowtesting.h"
#include "backup/backupscanner.h"
#include "backup/export/prvcfcontroller.h"
#include "backup/notificationnames.h"
#include "backup/priosdevicecontroller.h"
#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "recovery/deletedrecordscanner.h"
#include "widgets/prchatview.h"
#include "widgets/prconversationview.h"
#include "results/prexportrun.h"
#include "widgets/prmoviepreview.h"
#include "results/resultsorting.h"
#include "widgets/prsharedcontrols.h"
#include "results/prthumgrid.h"
#include "tests/widgets/layoutchecks.h"
#include "tests/backup/vcardreader.h"
#include "tests/support/windowtesting.h"
#include "tools/samplegen/samplebackup.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// Upper bound in milliseconds, two minutes, for every wait on a scan's end, on a held scan stage,
// or on search results. A wait that runs out returns false and the caller's ASSERT fails the test
// instead of letting it hang.
constexpr int scanTimeoutMs = 120000;

// Answers the next modal dialog by the title of one of its buttons.
void answerNextModal(const QString &buttonTitle, QString *seenText = nullptr)
{
    // The lambda runs from the event loop, which the caller's blocking call (close(), actHome(), a
    // click) keeps turning inside the dialog's own loop. If no message box is active yet, it
    // schedules itself again for the next turn, so it polls until one appears. If no button's text
    // equals buttonTitle exactly, spaces included as in " Back ", nothing is clicked and nothing
    // more is scheduled.
    QTimer::singleShot(0, [buttonTitle, seenText] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextModal(buttonTitle, seenText);
            return;
        }
        // The text is copied before the click, while the box still exists. seenText must outlive
        // the dialog, because the caller reads it only after its own blocking call returns.
        if (seenText)
            *seenText = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == buttonTitle) {
                b->click();
                return;
            }
    });
}

// Writes a screenshot when OSTRA_SCREENSHOT_DIR is set (for looking at the
// window; the test itself checks the widgets).
void screenshot(QWidget *w, const QString &name)
{
    // With the variable unset or empty no file is written, so the test's outcome never depends on
    // it.
    const QString dir = qEnvironmentVariable("OSTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Each round delivers the layout requests that the previous round's layouts posted, so nested
    // layouts settle before the grab. Without this the picture can show sizes from before the last
    // change.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Writes a generated backup of the standard content into folder.
void writeSampleBackup(const QString &folder, const QString &version, bool encrypted)
{
    // The tests below count and filter deleted records, for example the deleted contacts and the
    // red conversations. They need the backup generated with deleted records and the standard
    // content.
    samplegen::SampleBackupOptions options;
    options.outDir = folder;
    options.iosVersion = version;
    options.deleted = true;
    options.encrypted = encrypted;
    options.keepEntries = false;
    samplegen::SampleBackup backup(options);
    backup.addStandardContent();
    // An ASSERT in a void helper returns only from this function. A caller such as SetUpTestSuite
    // carries on with one backup fewer, and the later tests then fail on the counts.
    ASSERT_TRUE(backup.write()) << qPrintable(backup.errorString());
}

// Picks a row of a pop-up from the keyboard, as a user may.
void pickFromPopUp(QComboBox *box, int row)
{
    // The pop-up opens on the current row. One arrow key per row walks the keyboard focus to the
    // target: from row 2 to row 0 sends Up twice. Return then commits the choice, as a user's
    // Enter would.
    box->showPopup();
    QAbstractItemView *view = box->view();
    for (int at = view->currentIndex().row(); at != row; at += at < row ? 1 : -1)
        QTest::keyClick(view, at < row ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
}

void clickRow(QTableView *table, int row)
{
    // visualRect is in viewport coordinates, so the click goes to the viewport, at the centre of
    // the row's first cell. The row must already be scrolled into view.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
}

// On its box: the widget's middle may lie past its text.
void clickCheckBox(QCheckBox *box)
{
    // initFrom copies the box's rectangle, state and direction into the option. subElementRect
    // then gives the indicator's rectangle in the box's coordinates, and its centre is certainly
    // on the box.
    QStyleOptionButton option;
    option.initFrom(box);
    QTest::mouseClick(box, Qt::LeftButton, {},
                      box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Answers the alert of that name shown, and waits until it has gone.
QString answerAlert(QWidget *window, const QString &name)
{
    // A QPointer becomes null once the box is destroyed. The wait below therefore ends only when
    // the answered alert has been deleted, not merely hidden.
    QPointer<QMessageBox> alert = window->findChild<QMessageBox *>(name);
    if (!alert)
        return {};
    const QString text = alert->text();
    // The first button is clicked, whatever its title.
    alert->buttons().first()->click();
    // The return is empty when no alert of that name exists or when it is still alive after 5 s.
    // Callers that test for isEmpty() therefore catch both cases.
    return QTest::qWaitFor([&alert] { return alert.isNull(); }, 5000) ? text : QString();
}

// Every test of this fixture shares one temporary home holding three backups, written once for the
// suite. Each test builds its own delegate and window on it.
class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap so it outlives each test and is shared by all of them.
        // TearDownTestSuite deletes it, which removes the folder with every backup in it.
        home = new QTemporaryDir;
        // The folder under the home where the application looks for backups. SetUp points Paths at
        // this home.
        const QString root = home->path() + QStringLiteral("/Library/Application Support/MobileSync/Backup");
        // Folder names give the list order: the iOS 14 backup first, then
        // the iOS 8 one, then an encrypted one.
        write(root + QStringLiteral("/00008030-000A"), QStringLiteral("14.2"), false);
        // The second list entry, index 1 of the pop-up. Tests switch to it and expect version 8.4
        // on the page.
        write(root + QStringLiteral("/00008030-000B"), QStringLiteral("8.4"), false);
        // The encrypted backup is index 2 of the list and pop-up. Every pick of it must be refused
        // with the encrypted alert.
        write(root + QStringLiteral("/00008030-000C"), QStringLiteral("12.1"), true);
    }

    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the home and its backups from disk.
        delete home;
        home = nullptr;
    }

    static void write(const QString &folder, const QString &version, bool encrypted)
    {
        // Forwards to the free helper so the suite setup reads as a list of backups.
        writeSampleBackup(folder, version, encrypted);
    }

    void SetUp() override
    {
        // Set before the delegate exists, so the backup list and anything else it reads under the
        // home come from the temporary folder.
        Paths::setHomeFolder(home->path());
        // The delegate is built on the process-wide default center. A test that posts there
        // reaches the same observers the window uses.
        delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        delegate->mainWindow()->show();
        // Most tests check visibility, and clicks need a mapped window, so the test stops here if
        // the window never shows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
    }

    void TearDown() override
    {
        // The window and delegate go first. Then the home is cleared, so the next test starts from
        // nothing.
        delegate.reset();
        Paths::setHomeFolder(QString());
    }

    PRViewButton *tile(const char *name)
    {
        // Looks up a home tile by object name. The result is null when no tile has that name.
        return delegate->mainWindow()->findChild<PRViewButton *>(QLatin1String(name));
    }

    // Clicks the backup tile and waits for the scan's end.
    PRResultViewController *scanFirstBackup()
    {
        // The tile press starts the scan, or only switches page if a scan already ran, as
        // BackupTileScansAndShowsTheResults checks.
        QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
        PRResultViewController *page = delegate->GetresultViewController();
        // A null page ends the helper at once; every caller asserts on the result.
        if (!page)
            return nullptr;
        // The spy is made after the click. An end already delivered is seen through
        // scanFinished(), and an end still queued arrives during wait(). Both orders are covered.
        if (!page->scanFinished()) {
            QSignalSpy ended(page, &PRResultViewController::scanEnded);
            if (!ended.wait(scanTimeoutMs))
                return nullptr;
        }
        return page;
    }

    static int labelNumber(const QLabel *label, const QString &prefix)
    {
        const QString text = label->text();
        EXPECT_TRUE(text.startsWith(prefix)) << qPrintable(text);
        // The number is whatever follows the prefix. With prefix "Contacts:  " and text "Contacts:
        // 12" the result is 12. A text without digits there gives 0 from toInt(), and a wrong
        // prefix is reported but still parsed.
        return text.mid(prefix.size()).toInt();
    }

    // Shared by every test of the fixture; set in SetUpTestSuite and deleted in TearDownTestSuite.
    static QTemporaryDir *home;
    std::unique_ptr<VeldruneAppDelegate> delegate;
    // A widget of the main window, found by its name as a user's tools find it.
    template<typename W>
    W *inWindow(const char *name) const
    {
        return ::testsupport::child<W>(delegate->mainWindow(), name);
    }
};

// Null until the suite's setup runs.
QTemporaryDir *WindowTest::home = nullptr;

// Collects every image name the window asks for: the sidebar rows, the home tiles, a fixed list
// and the generated frame pieces. It expects imageNamed to give a non-null image for each.
TEST(WindowImages, EveryNamedImageIsShipped)
{
    QStringList names;
    for (const auto &row : sidebarRows())
        names << QLatin1String(row.normalImage) << QLatin1String(row.highlightedImage);
    for (const auto &t : homeTiles())
        names << QLatin1String(t.pressedImage) << QLatin1String(t.imageAfter);
    for (const char *name :
         {"ConnectDevice01", "ConnectDevice02", "bottom", "leftground", "topGround", "bottomGroundImage", "ostra",
          "iphone", "ipad", "unselected", "selected", "selectedSome", "progressGorund", "whiteimg", "backgroundlog",
          "cutImage", "firstSteppic", "secondStepPic", "thirdSteppic", "firstStep", "secondStep", "thirdStep",
          "nextBtn", "DoneNom", "phone&videoNom", "phone&videoOn", "contactNom", "contactOn", "messageNom",
          "messageOn", "noteNom", "noteOn", "callNom", "callOn", "Safari-BookMarkNom", "Safari-BookMarkOn",
          "CalendarReminderNom", "CalendarReminderOn", "TwitterFaceBookNom", "TwitterFaceBookOn",
          "backupborswerNom", "backupborswerDown", "chatHead", "contact", "Contact", "quicktime", "location", "mov",
          "document.png", "music.png", "folder"})
        names << QLatin1String(name);
    // 2 colours × 3 rows × 3 sides = 18 names, built by plain concatenation. For example "Green" +
    // "center" + "" gives "Greencenter", and "Gry" + "top" + "r" gives "Grytopr".
    for (const char *colour : {"Gry", "Green"})
        for (const char *row : {"top", "center", "bottom"})
            for (const char *side : {"l", "", "r"})
                names << QLatin1String(colour) + QLatin1String(row) + QLatin1String(side);
    // EXPECT rather than ASSERT, so every missing name is listed in one run.
    for (const QString &name : names)
        EXPECT_FALSE(imageNamed(name).isNull()) << qPrintable(name);
}

// The guide's test asks about folders as a user without the power to read
// every folder: CI runs as root, who has it.
#include <QScopeGuard>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include "tests/support/plaintextwalk.h"

namespace {

// Runs body on a thread of its own that has given up the capabilities to
// read and search any folder (root's CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so that permission bits hold for it as for anybody.
// Capabilities belong to a thread: the rest of the process keeps its own. The
// permitted set goes too, since access() lends root its permitted set. False
// when they could not be given up.
bool asPlainUser(const std::function<void()> &body)
{
    // Written only by the thread and read after join(), so no lock is needed.
    bool dropped = false;
    std::thread plain([&] {
        // Version 3 of the interface uses two 32-bit words per set, _LINUX_CAPABILITY_U32S_3 of
        // them. A pid of 0 means the calling thread, here the new one.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // If the current sets cannot be read, body never runs and the function returns false,
        // which the test asserts on.
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        const auto clear = [&data](int capability) {
            // CAP_TO_INDEX chooses the 32-bit word of the capability and CAP_TO_MASK its bit
            // within that word. Both capabilities cleared here are numbered below 32, so both land
            // in word 0.
            const __u32 bit = CAP_TO_MASK(capability);
            auto &word = data[CAP_TO_INDEX(capability)];
            word.effective &= ~bit;
            word.permitted &= ~bit;
            // The bit goes from the effective, permitted and inheritable sets. The thread can then
            // neither use the capability nor raise it again.
            word.inheritable &= ~bit;
        };
        clear(CAP_DAC_OVERRIDE);
        clear(CAP_DAC_READ_SEARCH);
        // On failure dropped stays false and body is skipped, so the test can never check
        // permissions under root's override.
        if (syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        // body runs on this thread only, so the file checks it makes see the reduced capabilities.
        body();
    });
    // The join keeps body's captured references valid while it runs and makes dropped final before
    // it is read.
    plain.join();
    return dropped;
}

} // namespace

TEST(WindowGuide, ShownOnlyForABackupFolderThatCannotBeRead)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Backup");
    // A missing folder needs no grant.
    EXPECT_FALSE(backupFolderNeedsAccess(root)) << "no folder: nothing to grant, the list is just empty";
    ASSERT_TRUE(QDir().mkpath(root));
    // A freshly made folder has its owner's usual permissions, so it needs none either.
    EXPECT_FALSE(backupFolderNeedsAccess(root));

    // The guard gives the owner full rights back even when an ASSERT leaves mid-loop. Without them
    // the temporary folder could not be removed.
    const auto restore = qScopeGuard([&root] {
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    struct Case
    {
        QFileDevice::Permissions permissions;
        bool needsAccess;
        const char *what;
    };
    // Only owner bits are set; group and others get none. Each row names the permissions, the
    // expected answer and the message printed on failure.
    const Case cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, "the owner's folder"},
        {QFileDevice::WriteOwner, true, "neither readable nor searchable"},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, true, "listed, but its backups cannot be opened"},
        {QFileDevice::ExeOwner, true, "searchable, but its backups cannot be listed"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(QFile::setPermissions(root, c.permissions)) << c.what;
        // Both results start at the wrong answer, so a body that never ran cannot pass by default.
        bool readable = true;
        bool needs = !c.needsAccess;
        ASSERT_TRUE(asPlainUser([&] {
            readable = QFileInfo(root).isReadable();
            needs = backupFolderNeedsAccess(root);
        })) << "could not give up the capabilities to read any folder";
        // Checks that the capability drop took effect. As a plain owner, readability follows the
        // owner read bit. Under root's override it would read true in every case and the row would
        // test nothing.
        EXPECT_EQ(readable, c.permissions.testFlag(QFileDevice::ReadOwner)) << c.what << ": permissions held";
        EXPECT_EQ(needs, c.needsAccess) << c.what;
    }
}

TEST_F(WindowTest, StartsOnTheHomePageWithTheBackupsListed)
{
    // Before any scan, the visible page is the page for no device.
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));
    EXPECT_FALSE(delegate->getDeviceConnected());
    EXPECT_TRUE(inWindow<QWidget>("manageNoDeviceView")->isVisible());
    EXPECT_FALSE(inWindow<QWidget>("manageHasDeviceView")->isVisible());
    // All three backups of the suite are listed, the encrypted one included.
    EXPECT_EQ(delegate->GetPRIOSDeviceController()->rowCount(), 3);
    for (const auto &t : homeTiles())
        EXPECT_NE(tile(t.tile), nullptr) << t.tile;
    screenshot(delegate->mainWindow(), QStringLiteral("home"));
}

TEST_F(WindowTest, PageSwitchesAndTheRowHighlight)
{
    // Each Click call switches the page and the sidebar highlight. The numbers compared are the
    // rows the navigation reports.
    delegate->navigation()->ClickCleanJunk();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("ClearnView"));
    EXPECT_EQ(delegate->navigation()->highlightedRow(), 7);
    // These show views no row stands for: no row stays lit.
    delegate->navigation()->ClickCleanAction();
    // A highlighted row of 0 is what the navigation reports when no row stands for the page shown.
    EXPECT_EQ(delegate->navigation()->highlightedRow(), 0);
    delegate->navigation()->ClickTansfer();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("TansferView"));
    EXPECT_EQ(delegate->navigation()->highlightedRow(), 0);
    EXPECT_EQ(::testsupport::child<QLabel>(inWindow<QPushButton>("tempJunkFileBtn"), "text")->styleSheet(), QStringLiteral("color: black;"));

    // A real click on the contacts tile lights a sidebar row but leaves the visible page as it
    // was.
    QTest::mouseClick(tile("contactViewButton"), Qt::LeftButton);
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("TansferView"));
    EXPECT_EQ(delegate->navigation()->highlightedRow(), 13);
    delegate->navigation()->ClickSystemLib();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("systemlibView"));
    // Showing the system library page leaves the app view hidden.
    EXPECT_TRUE(inWindow<QWidget>("appView")->isHidden());
    // A press from something that is not a tile changes nothing.
    QPushButton stranger;
    // The sender travels as a QObject pointer inside the notification's QVariant.
    NotificationCenter::defaultCenter().post(QStringLiteral("MyViewbuttonMouseDown"), QVariant::fromValue<QObject *>(&stranger));
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("systemlibView"));
}

TEST_F(WindowTest, BackupTileScansAndShowsTheResults)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // After the scan, the tile shows the backup browser page and lights its row.
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("iTunesBackupBroswerView"));
    EXPECT_EQ(delegate->navigation()->highlightedRow(), 12);
    EXPECT_TRUE(delegate->biTunesScanFinish());
    // The 14.2 backup is scanned first, being first in the list. The version flags below follow
    // from it.
    EXPECT_TRUE(delegate->currentNodeIsiOS6Version());
    EXPECT_TRUE(delegate->biOS10Version());

    // Scan end: the progress is gone, the categories and links usable.
    EXPECT_FALSE(::testsupport::child<PRProgressView>(page, "scanProgressor")->isVisible());
    EXPECT_FALSE(::testsupport::child<QLabel>(page, "logoImageView")->isHidden());
    // The list holds QPushButton pointers, so the PRButton children are used through their
    // QPushButton base. Every category, link and home button must be enabled once the scan has
    // ended.
    for (QPushButton *b : std::initializer_list<QPushButton *>{
             ::testsupport::child<PRButton>(page, "photoBtn"), ::testsupport::child<PRButton>(page, "contactBtn"),
             ::testsupport::child<PRButton>(page, "messageBtn"), ::testsupport::child<PRButton>(page, "noteBtn"),
             ::testsupport::child<PRButton>(page, "callBtn"), ::testsupport::child<PRButton>(page, "backupBroswerBtn"),
             ::testsupport::child<PRButton>(page, "bookMarkBtn"), ::testsupport::child<PRButton>(page, "calendarBtn"),
             ::testsupport::child<PRButton>(page, "facetwitterBtn"),
             ::testsupport::child<PRButton>(page, "facebookBtn"), ::testsupport::child<PRButton>(page, "twitterBtn"),
             ::testsupport::child<PRButton>(page, "feedBackBtn"), ::testsupport::child<QPushButton>(page, "homeBtn")})
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->text());
    // The pop-up is enabled after the scan; it is disabled while a scan runs.
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    // It opens on the backup's files, where the deleted-only box has no use.
    EXPECT_TRUE(::testsupport::child<QWidget>(page, "treeView")->isVisible());
    EXPECT_FALSE(::testsupport::child<QCheckBox>(page, "checkBtn")->isVisible());
    EXPECT_GT(page->backupfiles(), 0u);

    // The summary shows the live and kept carved records per kind.
    const PRResultIntake &intake = page->intake();
    // Each contact adds one to exactly one of the two counters. The ternary picks which counter is
    // incremented.
    int liveContacts = 0, deletedContacts = 0;
    for (const auto &c : intake.contactArray)
        (c->bDeleted() ? deletedContacts : liveContacts)++;
    EXPECT_GT(liveContacts, 0);
    // The live and deleted labels use the same prefix, so only the object name tells them apart.
    EXPECT_EQ(labelNumber(::testsupport::child<QLabel>(page, "contactNumlab"), QStringLiteral("Contacts:  ")),
              liveContacts);
    EXPECT_EQ(labelNumber(::testsupport::child<QLabel>(page, "delContactNumlab"), QStringLiteral("Contacts:  ")),
              deletedContacts);
    int liveMessages = 0;
    // Deleted messages add 0, so liveMessages counts the live ones only.
    for (const auto &m : intake.messageArray)
        liveMessages += m->bDeleted() ? 0 : 1;
    EXPECT_EQ(labelNumber(::testsupport::child<QLabel>(page, "messageNumlab"), QStringLiteral("Messages:  ")),
              liveMessages);
    // Compared as whole text: this sample gives no deleted photos or videos.
    EXPECT_EQ(::testsupport::child<QLabel>(page, "delPhotovideoNumlab")->text(), QStringLiteral("Photo&Video:  0"));
    EXPECT_GT(labelNumber(::testsupport::child<QLabel>(page, "callNumlab"), QStringLiteral("Call History:  ")), 0);
    EXPECT_GT(labelNumber(::testsupport::child<QLabel>(page, "noteNumlab"), QStringLiteral("Notes:  ")), 0);
    screenshot(delegate->mainWindow(), QStringLiteral("scan-end"));

    // Conversations: every message of one shares its address, and deleted
    // conversations are painted red.
    page->categories().actMessage();
    EXPECT_TRUE(::testsupport::child<QWidget>(page, "messageTreeView")->isVisible());
    EXPECT_TRUE(::testsupport::child<QPushButton>(page, "exportBtn")->isVisible());
    // The row count is asserted before rows are indexed, so the loop below cannot run past the
    // conversations.
    ASSERT_EQ(::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->rowCount(),
              intake.messageTreeArray.size());
    int red = 0;
    for (int row = 0; row < ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->rowCount();
         ++row) {
        const auto conversation = std::static_pointer_cast<PRMessageTreeNode>(
            ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->nodeAt(row));
        // A message belongs if its number matches the conversation's address, or if both are
        // empty. A deleted conversation is exempt from the address check.
        for (const auto &m : conversation->MessageNodeArray())
            EXPECT_TRUE(PRResultIntake::addressMatches(conversation->messageTreeNodeAdress(), m->messagePhone())
                        || (m->messagePhone().isEmpty() && conversation->messageTreeNodeAdress().isEmpty())
                        || conversation->bdeleted());
        // Column 1's foreground colour: deleted conversations carry a colour, live ones no value
        // at all, which gives an invalid QVariant.
        const QVariant colour =
            ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")
                ->data(::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->index(row, 1),
                       Qt::ForegroundRole);
        if (conversation->bdeleted()) {
            EXPECT_EQ(colour.value<QColor>(), QColor(217, 81, 30));
            ++red;
        } else {
            EXPECT_FALSE(colour.isValid());
        }
    }
    // At least one deleted conversation, so the colour branch above was taken.
    EXPECT_GT(red, 0);
    screenshot(delegate->mainWindow(), QStringLiteral("messages"));

    page->categories().actContact();
    // currentTableView follows the category chosen.
    EXPECT_EQ(page->categories().currentTableView(), ::testsupport::child<QTableView>(page, "contactTableView"));
    // The deleted-only box shows for contacts, unlike the file tree.
    EXPECT_TRUE(::testsupport::child<QCheckBox>(page, "checkBtn")->isVisible());
    screenshot(delegate->mainWindow(), QStringLiteral("contacts"));
    EXPECT_EQ(::testsupport::child<PRContactController>(page, "contactController")->rowCount(),
              intake.contactArray.size());

    // A second press of the tile switches to the page without a new scan.
    delegate->navigation()->ClickMainStatu();
    QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("iTunesBackupBroswerView"));
    EXPECT_TRUE(page->scanFinished());
}

TEST_F(WindowTest, PopUpSwitchesBackupsAndRefusesAnEncryptedOne)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // One pop-up item for each listed backup.
    ASSERT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->count(), 3);
    const auto &entries = delegate->GetPRIOSDeviceController()->arrangedObjects();
    // Item i reads as the device name, a space and the backup time of entry i, in the controller's
    // arranged order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->itemText(i),
                  entries[i]->strDeviceName() + QLatin1Char(' ') + entries[i]->strDeviceBackUpTime());

    // The backup shown: nothing happens.
    page->actSelectBackUpBtn(0);
    EXPECT_TRUE(page->scanFinished());

    // The encrypted one is refused before the page changes.
    const qsizetype contacts = page->intake().contactArray.size();
    page->actSelectBackUpBtn(2);
    // actSelectBackUpBtn has returned with the alert still open, since the test finds it
    // afterwards. The test answers it itself.
    auto *alert = delegate->mainWindow()->findChild<QMessageBox *>(QStringLiteral("encryptedBackupAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("The iTunes backup has been encrypted by iTunes, please decrypt with iTunes."));
    screenshot(alert, QStringLiteral("encrypted-alert"));
    alert->buttons().first()->click();
    // After the refusal the selection and pop-up stay on backup 0.
    EXPECT_EQ(page->currentSelect(), 0);
    EXPECT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->currentIndex(), 0);
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    EXPECT_EQ(page->intake().contactArray.size(), contacts);
    EXPECT_TRUE(page->scanFinished());

    // The second backup is scanned in its place.
    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    page->actSelectBackUpBtn(1);
    // The pop-up is disabled for as long as the new scan runs.
    EXPECT_FALSE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    ASSERT_TRUE(ended.wait(scanTimeoutMs));
    EXPECT_EQ(page->currentSelect(), 1);
    // The header shows the second backup's version once its scan has ended.
    EXPECT_EQ(::testsupport::child<QLabel>(page, "iOSTypeInfolab")->text(), QStringLiteral("8.4"));
    EXPECT_FALSE(delegate->biOS10Version());
    EXPECT_TRUE(delegate->bIOS7DeviceNode());
    EXPECT_GT(page->intake().contactArray.size(), 0);
    // The pop-up still lists every backup after the switch.
    EXPECT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->count(), 3);
}

namespace {

// Every property of a node as text, for comparing records.
QString described(const PRNode &node)
{
    // The visitor turns each property into "name=value;". Texts that are null become "(null)", so
    // a null text differs from an empty one, which gives "name=;". Byte data becomes its qHash
    // number; both sides are hashed in one run, so equal bytes give equal numbers.
    struct Text : PropertyVisitor
    {
        QString out;
        void add(const char *name, const QString &value) { out += QLatin1String(name) + u'=' + value + u';'; }
        void text(const char *name, const QString &value) override { add(name, value.isNull() ? u"(null)"_qs : value); }
        void data(const char *name, const QByteArray &value) override { add(name, QString::number(qHash(value))); }
        void integer(const char *name, qint64 value) override { add(name, QString::number(value)); }
        void unsignedInteger(const char *name, quint64 value) override { add(name, QString::number(value)); }
        void flag(const char *name, bool value) override { add(name, QString::number(value)); }
        void nodeCount(const char *name, qsizetype count) override { add(name, QString::number(count)); }
    } text;
    node.describe(text);
    // The class name leads, so nodes of different kinds with equal properties still differ.
    return QLatin1String(node.className()) + u':' + text.out;
}

// Every node of a page, in order: the records of each kind, the messages of
// each conversation, the folders and files of the tree.
QStringList described(const PRResultIntake &intake, const PRTreeController &tree)
{
    // The order matters: expectSamePage compares both lists index by index.
    QStringList out;
    auto add = [&](const auto &records) {
        for (const auto &r : records)
            out << described(*r);
    };
    // The comma operator runs the adds left to right, in the order written.
    add(intake.photoAndVideoArray), add(intake.contactArray), add(intake.messageArray);
    add(intake.callHistoryArray), add(intake.noteArray), add(intake.bookMarkArray);
    add(intake.calenderArray), add(intake.faceTwitterArray), add(intake.messageTreeArray);
    // After all kinds of record, the messages of each conversation in turn.
    for (const auto &conversation : intake.messageTreeArray)
        add(conversation->MessageNodeArray());
    // The two file counts are appended as plain numbers.
    out << QString::number(intake.BackUpFilesNum) << QString::number(intake.deleteeFilesNum);
    QList<const PRTreeDirNode *> folders;
    for (const auto &top : tree.topLevel())
        folders << top.get();
    // Breadth first: folders are taken from the front and their children queued at the back. With
    // top folder A holding B and C, and B holding D, the order is A, B, C, D, each folder followed
    // by its files.
    while (!folders.isEmpty()) {
        const PRTreeDirNode *folder = folders.takeFirst();
        out << described(*folder);
        add(folder->fileChildren());
        for (const auto &child : folder->children())
            folders << child.get();
    }
    return out;
}

// The page of a backup as filing each notification of its scan the moment
// it is posted gives, with the summary of the last progress value.
struct FiledInOrder
{
    // Filled by the observers below while the scan in the constructor runs.
    PRResultIntake intake;
    PRTreeController tree;
    // The summary texts as they stood at the last progress notification.
    QStringList summary;

    explicit FiledInOrder(const PRIOSDeviceNode &backup)
    {
        // A private center, so nothing filed here reaches the window's page. It and its observers
        // go away when the constructor returns. The result is therefore complete only if the scan
        // delivers everything before ScanIOSBackUpFilehand returns.
        NotificationCenter center;
        // A template lambda: T is deduced from the member function's shared_ptr<T> parameter. The
        // observer converts the notification's object to T and files it with that member. A
        // conversion that gives null, such as an object of another type, is skipped.
        auto file = [&]<typename T, typename R>(const QString &name, R (PRResultIntake::*add)(const std::shared_ptr<T> &)) {
            center.addObserver(this, name, [this, add](const Notification &n) {
                if (auto node = nodeFromVariant<T>(n.object))
                    (intake.*add)(node);
            });
        };
        using namespace Notifications;
        using I = PRResultIntake;
        file(ScanPhotoAndVideo, &I::addPhotoAndVideo), file(ScanContactInfo, &I::addContact);
        file(ScanMessageInfo, &I::addMessage), file(ScanCallHistoryInfo, &I::addCallHistory);
        file(ScanNoteInfo, &I::addNote), file(scanBookMarkInfo, &I::addBookMark);
        file(scanCalenderInfo, &I::addCalender), file(scanFaceTwitterInfo, &I::addFaceTwitter);
        file(ScanDelContactInfo, &I::addDeletedContact), file(ScanDelMessageInfo, &I::addDeletedMessage);
        file(ScanDelNoteInfo, &I::addDeletedNote), file(ScanDelCallHistoryInfo, &I::addDeletedCallHistory);
        file(scanDelBookMarkInfo, &I::addDeletedBookMark), file(scanDelCalenderInfo, &I::addDeletedCalender);
        // Each progress notification overwrites the summary, so it ends holding the texts of the
        // last one.
        center.addObserver(this, ScanProgressInfo, [this](const Notification &) { summary = intake.summaryTexts(); });
        // Folder entries with an empty path are left out of the tree.
        center.addObserver(this, FindBackUpDirFileInfo, [this](const Notification &n) {
            if (auto entry = nodeFromVariant<PRTreeDirNode>(n.object); entry && !entry->filePath().isEmpty())
                tree.addTreeNode(entry);
        });
        // The device name is set before any entry arrives.
        tree.setDeviceName(backup.strDeviceName());
        ScanContext context(center);
        // The context is told the backup's version before the scan, as the scanner's path may
        // depend on it.
        context.IOSVersionIOS6(backup.strIOSVersion());
        BackupScanner scanner(center);
        // The deleted-record steps are supplied so that carved records are produced as well.
        scanner.setDeletedRecordSteps(DeletedRecordScanner::steps());
        scanner.ScanIOSBackUpFilehand(context, backup.backUpFilePath());
    }
};

void expectSamePage(PRResultViewController *page, const FiledInOrder &filed)
{
    const QStringList shown = described(page->intake(), page->backupTree());
    const QStringList expected = described(filed.intake, filed.tree);
    // Sizes first. Then the first differing index is reported and the comparison stops there;
    // later lines would only repeat the same shift.
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], expected[i]) << i;
    // The ten labels in the order summaryTexts() is compared against: photos, contacts, messages,
    // notes and calls, each live then deleted.
    const QLabel *labels[] = {::testsupport::child<QLabel>(page, "photovideoNumlab"),
                              ::testsupport::child<QLabel>(page, "delPhotovideoNumlab"),
                              ::testsupport::child<QLabel>(page, "contactNumlab"),
                              ::testsupport::child<QLabel>(page, "delContactNumlab"),
                              ::testsupport::child<QLabel>(page, "messageNumlab"),
                              ::testsupport::child<QLabel>(page, "delMessageNumlab"),
                              ::testsupport::child<QLabel>(page, "noteNumlab"),
                              ::testsupport::child<QLabel>(page, "delNoteNumlab"),
                              ::testsupport::child<QLabel>(page, "callNumlab"),
                              ::testsupport::child<QLabel>(page, "delCallNumlab")};
    QStringList texts;
    for (const QLabel *label : labels)
        texts << label->text();
    // Whole-list equality: label i must read as summary text i.
    EXPECT_EQ(texts, filed.summary);
}

} // namespace

// The page files what the scan hands over beside the scan; what it shows in
// the end is what filing every record the moment it was posted gives: every
// record, conversation and file, in the same order, and the same counts.
TEST_F(WindowTest, ThePageShowsWhatFilingEachRecordAsPostedGives)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // Each listed backup is filed again by FiledInOrder, independently of the window.
    const auto &entries = delegate->GetPRIOSDeviceController()->arrangedObjects();
    ASSERT_GE(entries.size(), 2);
    // The temporary FiledInOrder runs a full second scan of entry 0 before the comparison.
    expectSamePage(page, FiledInOrder(*entries[0]));

    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    // Switching to backup 1 must reset the page and file that backup's records in the same way.
    page->actSelectBackUpBtn(1);
    ASSERT_TRUE(ended.wait(scanTimeoutMs));
    expectSamePage(page, FiledInOrder(*entries[1]));
}

// Every category of the results browsed as a user does: the file tree with
// its ticks, a long conversation page by page, the deleted-only filter,
// select-all, the previews, and the way home.
TEST_F(WindowTest, BrowsingTheResults)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    const PRResultIntake &intake = page->intake();

    // The tree: ticking a domain ticks every file below it, the device
    // folder above becomes partly ticked, and the count shows.
    PRTreeOutlineModel *outline = ::testsupport::child<PRTreeOutlineModel>(page, "treeController");
    // A single top-level row: the device folder that holds the domains.
    ASSERT_EQ(outline->rowCount(), 1);
    const QModelIndex device = outline->index(0, 0);
    QModelIndex home;
    // The loop does not break, so if several rows were named HomeDomain the last one would win.
    for (int row = 0; row < outline->rowCount(device); ++row)
        if (outline->index(row, 0, device).data().toString() == QStringLiteral("HomeDomain"))
            home = outline->index(row, 0, device);
    ASSERT_TRUE(home.isValid());
    // Ticking a folder ticks everything below it. The checks that follow read this from the model
    // and the nodes.
    ASSERT_TRUE(outline->setData(home, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(home.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(device.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // std::function makes the lambda able to call itself. It counts every file under a folder, at
    // any depth, and expects each one to be selected.
    std::function<int(const PRTreeDirNode &)> countFiles = [&](const PRTreeDirNode &folder) {
        int n = 0;
        for (const auto &file : folder.fileChildren()) {
            EXPECT_TRUE(file->bSelected()) << qPrintable(file->treefileName());
            ++n;
        }
        for (const auto &child : folder.children())
            n += countFiles(*child);
        return n;
    };
    const int ticked = countFiles(*outline->folderAt(home));
    EXPECT_GT(ticked, 0);
    // The tree's selected count equals the files below HomeDomain, and the label shows the same
    // number.
    EXPECT_EQ(page->backupTree().getTreeSelectedItemNum(), ticked);
    EXPECT_EQ(::testsupport::child<QLabel>(page, "selecteFilelab")->text(),
              QStringLiteral("You select %1 files in the backup results.").arg(ticked));
    EXPECT_TRUE(::testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());
    ::testsupport::child<QTreeView>(page, "treeOutlineView")->expand(home);
    ::testsupport::child<QTreeView>(page, "treeOutlineView")->setCurrentIndex(outline->index(0, 0, home));
    // After HomeDomain is expanded and its first child chosen, either the file table or that
    // child's subfolders have rows.
    EXPECT_GT(::testsupport::child<PRTreeFileController>(page, "treeFileController")->rowCount()
                  + outline->rowCount(outline->index(0, 0, home)),
              0);
    screenshot(delegate->mainWindow(), QStringLiteral("tree"));
    // Unticking the domain brings the count to zero and disables Recover.
    ASSERT_TRUE(outline->setData(home, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(page->backupTree().getTreeSelectedItemNum(), 0);
    EXPECT_FALSE(::testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());

    // A conversation of more than fifty messages, page by page.
    page->categories().actMessage();
    // Stays -1 unless some conversation has more than 50 messages. Among those, the largest wins.
    int longest = -1;
    for (int row = 0; row < ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->rowCount();
         ++row) {
        const auto c = std::static_pointer_cast<PRMessageTreeNode>(
            ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->nodeAt(row));
        if (c->MessageNodeArray().size() > 50
            && (longest < 0
                || c->MessageNodeArray().size()
                    > std::static_pointer_cast<PRMessageTreeNode>(
                          ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->nodeAt(longest))
                          ->MessageNodeArray()
                          .size()))
            longest = row;
    }
    ASSERT_GE(longest, 0) << "the sample has a conversation of more than 50 messages";
    ::testsupport::child<QTableView>(page, "messageTreeTableView")->selectRow(longest);
    const auto conversation = std::static_pointer_cast<PRMessageTreeNode>(
        ::testsupport::child<PRMessageTreeController>(page, "messageTreeController")->nodeAt(longest));
    const int n = int(conversation->MessageNodeArray().size());
    // A conversation opens on its first 50 messages and offers a button for more.
    EXPECT_EQ(::testsupport::child<PRConversationView>(page, "conversationView")->chatViews().size(), 50);
    ASSERT_NE(::testsupport::child<PRConversationView>(page, "conversationView")->moreButton(), nullptr);
    screenshot(delegate->mainWindow(), QStringLiteral("conversation"));
    QTest::mouseClick(::testsupport::child<PRConversationView>(page, "conversationView")->moreButton(), Qt::LeftButton);
    // One press shows up to 100. With 73 messages all 73 show; with 140, 100 show.
    EXPECT_EQ(::testsupport::child<PRConversationView>(page, "conversationView")->chatViews().size(), std::min(n, 100));

    // Deleted only: the carved contacts alone, then all again.
    page->categories().actContact();
    int deletedContacts = 0;
    for (const auto &c : intake.contactArray)
        deletedContacts += c->bDeleted() ? 1 : 0;
    ASSERT_GT(deletedContacts, 0);
    ::testsupport::child<QCheckBox>(page, "checkBtn")->click();
    EXPECT_EQ(::testsupport::child<PRContactController>(page, "contactController")->rowCount(), deletedContacts);
    ::testsupport::child<QCheckBox>(page, "checkBtn")->click();
    EXPECT_EQ(::testsupport::child<PRContactController>(page, "contactController")->rowCount(),
              intake.contactArray.size());

    // Select-all counts only real changes and is remembered per category.
    page->categories().actNote();
    ASSERT_GT(::testsupport::child<PRNoteController>(page, "noteController")->rowCount(), 1);
    ::testsupport::child<PRNoteController>(page, "noteController")
        ->setData(::testsupport::child<PRNoteController>(page, "noteController")->index(0, 0), Qt::Checked,
                  Qt::CheckStateRole);
    EXPECT_EQ(page->categories().selectedFilesNum(), 1);
    ::testsupport::child<QCheckBox>(page, "selectAllBtn")->click();
    EXPECT_EQ(page->categories().selectedFilesNum(),
              ::testsupport::child<PRNoteController>(page, "noteController")->rowCount());
    // Select-all's state belongs to each category: it reads unchecked for contacts and checked
    // again back on notes.
    page->categories().actContact();
    EXPECT_FALSE(::testsupport::child<QCheckBox>(page, "selectAllBtn")->isChecked());
    page->categories().actNote();
    EXPECT_TRUE(::testsupport::child<QCheckBox>(page, "selectAllBtn")->isChecked());
    ::testsupport::child<QCheckBox>(page, "selectAllBtn")->click();
    // Unticking all brings the selection to 0 and disables Recover.
    EXPECT_EQ(page->categories().selectedFilesNum(), 0);
    EXPECT_FALSE(::testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());

    // Photos and videos as a grid; a tick counts like any other.
    page->categories().actPhoto();
    // The grid's model holds one row per photo or video record.
    PRThumModel *grid = ::testsupport::child<PRSrollThumView>(page, "thumView")->thumModel();
    ASSERT_EQ(grid->rowCount(), intake.photoAndVideoArray.size());
    ASSERT_GT(grid->rowCount(), 0);
    // Thumbnails load in the background. QTRY polls, turning the event loop, for up to 10 s until
    // at least one has loaded.
    QTRY_VERIFY_WITH_TIMEOUT(grid->loadedCount() > 0, 10000);
    // No more thumbnails are requested than there are rows.
    EXPECT_LE(grid->requestedCount(), grid->rowCount());
    // A tick in the grid selects the record and counts like any other. A second toggle takes it
    // back.
    grid->toggleTick(0);
    EXPECT_EQ(page->categories().selectedFilesNum(), 1);
    EXPECT_TRUE(intake.photoAndVideoArray.first()->bSelected());
    screenshot(delegate->mainWindow(), QStringLiteral("photos"));
    grid->toggleTick(0);
    EXPECT_EQ(page->categories().selectedFilesNum(), 0);

    // The other categories and their previews.
    page->categories().actCallHistory();
    // Each category lists all its records, and its preview label shows the expected prefix.
    EXPECT_EQ(::testsupport::child<PRCallHistoryController>(page, "callHistoryController")->rowCount(),
              intake.callHistoryArray.size());
    EXPECT_TRUE(::testsupport::child<QLabel>(page, "callNamelab")->text().startsWith(QStringLiteral("Name: ")));
    screenshot(delegate->mainWindow(), QStringLiteral("calls"));
    page->categories().actBookMark();
    EXPECT_EQ(::testsupport::child<PRBookMarkController>(page, "bookMarkController")->rowCount(),
              intake.bookMarkArray.size());
    EXPECT_TRUE(::testsupport::child<QLabel>(page, "bookMarkURLlab")->text().startsWith(QStringLiteral("URL: \n")));
    page->categories().actCalender();
    EXPECT_EQ(::testsupport::child<PRCalendarController>(page, "calendarController")->rowCount(),
              intake.calenderArray.size());
    EXPECT_TRUE(
        ::testsupport::child<QLabel>(page, "calStartDatelab")->text().startsWith(QStringLiteral("Start Date: ")));
    page->categories().actNote();
    screenshot(delegate->mainWindow(), QStringLiteral("notes"));
    page->categories().actFaceTwitter();
    EXPECT_EQ(::testsupport::child<PRFaceTwitterController>(page, "faceTwitterController")->rowCount(),
              intake.faceTwitterArray.size());

    // Home: after the confirmation nothing of the scan stays.
    const QSize sized = delegate->mainWindow()->size();
    // Armed before actHome, which blocks in its confirmation until the queued answer presses "
    // Back ".
    answerNextModal(QStringLiteral(" Back "));
    page->actHome();
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));
    // Going home leaves the window at the size it had.
    EXPECT_EQ(delegate->mainWindow()->size(), sized);
    // Going home empties the intake and the tree model.
    EXPECT_TRUE(page->intake().contactArray.isEmpty());
    EXPECT_EQ(::testsupport::child<PRTreeOutlineModel>(page, "treeController")->rowCount(), 0);
    // The spy is made before the press, since the new scan's end comes later.
    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(scanTimeoutMs)) << "the tile scans again after going home";
    EXPECT_FALSE(page->intake().contactArray.isEmpty());
}

// The photo grid as a user works it: a click on a picture or a movie, and
// the arrow keys, show that item in the preview; a click on a tick ticks.
TEST_F(WindowTest, PhotoPreviewFollowsClicksAndArrowKeys)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // Clicked like a user rather than called, so the button's own path to the grid runs.
    QTest::mouseClick(::testsupport::child<PRButton>(page, "photoBtn"), Qt::LeftButton);
    PRSrollThumView *grid = ::testsupport::child<PRSrollThumView>(page, "thumView");
    const PRPhotoAndVideoRecords &records = grid->thumModel()->records();
    int picture = -1;
    int movie = -1;
    // The search starts at row 1, so both rows found lie after the first record, as the assertions
    // below require.
    for (int row = 1; row < records.size(); ++row) {
        if (picture < 0 && !records[row]->bmov())
            picture = row;
        if (movie < 0 && records[row]->bmov())
            movie = row;
    }
    ASSERT_GT(picture, 0) << "the sample has a picture after the first record";
    ASSERT_GT(movie, 0) << "the sample has a movie after the first record";
    // Scrolls first: visualRect of an item out of view lies outside the viewport. The click point
    // is the centre of the picture inside the cell.
    const auto centre = [grid](int row) {
        const QModelIndex index = grid->model()->index(row, 0);
        grid->scrollTo(index);
        return PRThumDelegate::pictureRect(grid->visualRect(index)).center();
    };
    const auto shown = [page] { return ::testsupport::child<QLabel>(page, "imageFileNamelab")->text(); };
    // The preview label shows the file name after this prefix.
    const auto nameOf = [&records](int row) { return QStringLiteral("File Name: ") + records[row]->fileNodeName(); };

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(picture));
    EXPECT_EQ(shown(), nameOf(picture));
    // The click moves the grid's highlight and the preview to the same row.
    EXPECT_EQ(grid->thumModel()->highlightedRow(), picture);
    EXPECT_TRUE(::testsupport::child<QLabel>(page, "imageView")->isVisible());
    EXPECT_FALSE(::testsupport::child<PRMoviePreview>(page, "movView")->isVisible());
    // The picture loads asynchronously; poll for up to 10 s until the label has a pixmap.
    QTRY_VERIFY_WITH_TIMEOUT(!::testsupport::child<QLabel>(page, "imageView")->pixmap().isNull(), 10000);
    screenshot(::testsupport::child<QWidget>(page, "photoView"), QStringLiteral("photo-click"));

    // A movie after the first record goes to the player too (the sample's
    // movies are no real movies: the player may give up at once).
    QSignalSpy failed(::testsupport::child<PRMoviePreview>(page, "movView"), &PRMoviePreview::failed);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(movie));
    EXPECT_EQ(shown(), nameOf(movie));
    // Either the player shows, or it has failed on the sample's movie. Either way the name label
    // names the movie.
    EXPECT_TRUE(::testsupport::child<PRMoviePreview>(page, "movView")->isVisible() || failed.count() > 0);

    // The arrow keys move the preview and the highlight along the line.
    const auto top = [grid](int row) { return grid->visualRect(grid->model()->index(row, 0)).top(); };
    const int from = movie;
    // Step right if the next record sits on the same line, with the same top, else step left to
    // the previous one. At the end of a line, or at the last record, this gives -1.
    const int step = movie + 1 < records.size() && top(movie + 1) == top(movie) ? 1 : -1;
    // Guards the assumption that the chosen neighbour shares the line, so that Left and Right
    // reach it.
    ASSERT_EQ(top(from + step), top(from));
    QTest::keyClick(grid, step > 0 ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(shown(), nameOf(from + step));
    EXPECT_EQ(grid->thumModel()->highlightedRow(), from + step);
    // The opposite arrow brings both the preview and the highlight back.
    QTest::keyClick(grid, step > 0 ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_EQ(shown(), nameOf(from));
    EXPECT_EQ(grid->thumModel()->highlightedRow(), from);

    // A tick stays a tick: the record is selected and counted.
    const QModelIndex ticked = grid->model()->index(picture, 0);
    grid->scrollTo(ticked);
    // The tick box's rectangle is computed from the cell and its display text. The click lands 8
    // px in from its left edge, at mid height.
    const QRect box = PRThumDelegate::checkBoxRect(grid->visualRect(ticked), ticked.data().toString());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(box.x() + 8, box.center().y()));
    EXPECT_TRUE(records[picture]->bSelected());
    EXPECT_EQ(page->categories().selectedFilesNum(), 1);
    // A second click on the same point unticks the record.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(box.x() + 8, box.center().y()));
    EXPECT_FALSE(records[picture]->bSelected());
    EXPECT_EQ(page->categories().selectedFilesNum(), 0);

    // Sorting by size from the grid's menu: the grid takes the new order
    // and the preview its first item.
    auto *bySize = grid->findChild<QAction *>(QStringLiteral("sortPhotosBySize"));
    ASSERT_NE(bySize, nullptr);
    ASSERT_TRUE(grid->actions().contains(bySize));
    // Empty on the first pass. On the second pass the direction must be the other one.
    std::optional<bool> firstAscending;
    for (int pass = 0; pass < 2; ++pass) {
        bySize->trigger();
        // Sorting keeps the grid's records and the controller's rows at the same count.
        ASSERT_EQ(records.size(), ::testsupport::child<PRPhotoAndVideoController>(page, "photoController")->rowCount());
        QList<quint64> sizes;
        for (const auto &r : records)
            sizes << PRResultSorting::sizeFormString(r->fileNodeSize());
        QList<quint64> ascending = sizes;
        std::sort(ascending.begin(), ascending.end());
        // If every size were equal, ascending and descending would match and the direction check
        // would prove nothing.
        ASSERT_NE(ascending.first(), ascending.last()) << "the sample's files differ in size";
        const bool isAscending = sizes == ascending;
        // The order must be fully ascending or fully descending.
        EXPECT_TRUE(isAscending || sizes == QList<quint64>(ascending.rbegin(), ascending.rend()));
        if (firstAscending) {
            EXPECT_NE(isAscending, *firstAscending) << "a second time, the other way";
        }
        firstAscending = isAscending;
        // After each sort the preview shows the new first record.
        EXPECT_EQ(shown(), nameOf(0));
    }
}

namespace {

QString htmlText(QString html)
{
    // Turns the entities back into characters, so a name containing quotes or angle brackets
    // compares equal to the record's value.
    html.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    html.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
    // &amp; is decoded last. "&amp;lt;" therefore becomes "&lt;" rather than "<": the name held a
    // literal "&lt;".
    return html.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

// Conversations with a contact and with an unknown number, both directions:
// on the exported page each message names its sender by its direction, and
// a conversation saved as a picture lands on the application's home.
TEST_F(WindowTest, ConversationPagesNameEachSenderAndPicturesStayOnTheHome)
{
    QStringList revealed;
    std::mutex revealedMutex;
    // Replaces the reveal behaviour: a path is recorded instead of opened, and a URL is accepted
    // without action. The lock lets the strategy append from whichever thread calls it.
    const PRReveal::Strategies previous = PRReveal::setStrategies({[&](const QString &path) {
                                                                        std::lock_guard lock(revealedMutex);
                                                                        revealed << path;
                                                                        return true;
                                                                    },
                                                                    [](const QUrl &) { return true; }});
    // Puts the previous strategies back however the test ends.
    const auto restore = qScopeGuard([&previous] { PRReveal::setStrategies(previous); });
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(::testsupport::child<PRButton>(page, "messageBtn"), Qt::LeftButton);
    PRArrayController *table = ::testsupport::child<PRMessageTreeController>(page, "messageTreeController");
    // A message whose type is "Received" marks the conversation as received; any other type marks
    // it as sent. Both must occur.
    const auto bothWays = [](const PRMessageTreeNode &c) {
        bool sent = false;
        bool received = false;
        for (const auto &m : c.MessageNodeArray())
            (m->messageType() == QLatin1String("Received") ? received : sent) = true;
        return sent && received;
    };
    // Each keeps the first matching row: one conversation where some message carries a name, and
    // one where none does.
    int named = -1;
    int unnamed = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto c = std::static_pointer_cast<PRMessageTreeNode>(table->nodeAt(row));
        if (!bothWays(*c))
            continue;
        bool anyName = false;
        for (const auto &m : c->MessageNodeArray())
            anyName = anyName || !m->messageName().trimmed().isEmpty();
        if (anyName && named < 0)
            named = row;
        if (!anyName && unnamed < 0)
            unnamed = row;
    }
    ASSERT_GE(named, 0) << "the sample has a two-way conversation with a contact";
    ASSERT_GE(unnamed, 0) << "the sample has a two-way conversation with an unknown number";
    // Ticks the selection column of both conversations, so the export writes exactly those two.
    for (int row : {named, unnamed})
        table->setData(table->index(row, table->columnOf(QStringLiteral("bSelected"))), Qt::Checked,
                       Qt::CheckStateRole);

    QTemporaryDir target;
    const QString root = target.filePath(QStringLiteral("Recovered"));
    ::testsupport::child<QPushButton>(page, "saveBtn")->click();
    // Recover opens the save panel as a child of the window. The test drives it instead of a user.
    ASSERT_NE(::testsupport::child<QFileDialog>(page->window(), "savePanel"), nullptr);
    QSignalSpy ended(page, &PRResultViewController::exportEnded);
    ::testsupport::child<QFileDialog>(page->window(), "savePanel")->selectFile(root);
    // Calls the dialog's accept slot, as pressing its save button would.
    QMetaObject::invokeMethod(::testsupport::child<QFileDialog>(page->window(), "savePanel"), "accept");
    ASSERT_TRUE(ended.wait(60000));
    // Exactly one message page for the two conversations.
    const QStringList pages = QDir(root + QStringLiteral("/Message")).entryList({QStringLiteral("*.html")});
    ASSERT_EQ(pages.size(), 1);
    QFile file(root + QStringLiteral("/Message/") + pages.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The page begins with FF FE, the UTF-16 little-endian byte order mark. Decoding skips those 2
    // bytes and counts (size - 2) / 2 code units.
    ASSERT_TRUE(bytes.startsWith("\xff\xfe"));
    const QString html = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    // One block per conversation, in the page's order, and in it one name
    // line per message.
    const QStringList blocks = html.split(QStringLiteral("<p><h3>Name: ")).mid(1);
    ASSERT_EQ(blocks.size(), 2);
    const QRegularExpression nameLine(QStringLiteral("<p class='name'>Name: (.*?) &nbsp;&nbsp; Date: "));
    for (int i = 0; i < 2; ++i) {
        // Block 0 belongs to whichever conversation comes first in the table. With named 3 and
        // unnamed 1, i = 0 gives true == false, which picks unnamed (row 1), and i = 1 picks
        // named.
        const int row = (i == 0) == (named < unnamed) ? named : unnamed;
        const auto c = std::static_pointer_cast<PRMessageTreeNode>(table->nodeAt(row));
        SCOPED_TRACE(row == named ? "with a contact" : "with an unknown number");
        QStringList names;
        // One match per message, in the order of the conversation's messages.
        for (auto it = nameLine.globalMatch(blocks[i]); it.hasNext();)
            names << htmlText(it.next().captured(1));
        ASSERT_EQ(names.size(), c->MessageNodeArray().size());
        for (qsizetype j = 0; j < names.size(); ++j) {
            const PRMessageNode &m = *c->MessageNodeArray().at(j);
            // Sent messages are signed "Me". Received ones carry the contact's name in the named
            // conversation and the number in the other.
            if (m.messageType() != QLatin1String("Received"))
                EXPECT_EQ(names[j], QStringLiteral("Me")) << j;
            else if (row == named)
                EXPECT_EQ(names[j], m.messageName()) << j;
            else
                EXPECT_EQ(names[j], m.messagePhone()) << j;
            EXPECT_FALSE(names[j].trimmed().isEmpty()) << j;
        }
    }

    // Saved as a picture: under the home folder the application reads.
    QTableView *conversations = ::testsupport::child<QTableView>(page, "messageTreeTableView");
    // Clicking the Name cell shows that conversation, which the export button then saves as a
    // picture.
    const QModelIndex cell = table->index(named, table->columnOf(QStringLiteral("Name")));
    conversations->scrollTo(cell);
    QTest::mouseClick(conversations->viewport(), Qt::LeftButton, {}, conversations->visualRect(cell).center());
    ASSERT_EQ(::testsupport::child<PRConversationView>(page, "conversationView")->currentMessageTreeNode(),
              table->nodeAt(named));
    QSignalSpy saved(page, &PRResultViewController::conversationPictureSaved);
    QTest::mouseClick(::testsupport::child<QPushButton>(page, "exportBtn"), Qt::LeftButton);
    ASSERT_TRUE(saved.wait(20000));
    // The first argument of the first emission is the picture's path.
    const QString picture = saved.first().first().toString();
    // The picture lands under the temporary home's desktop folder, which Paths was set to.
    EXPECT_TRUE(picture.startsWith(home->path() + QStringLiteral("/Desktop/Ostra/"))) << qPrintable(picture);
    EXPECT_FALSE(QImage(picture).isNull());
    // The home is shared by the suite's later tests, so the picture is removed.
    QFile::remove(picture);
}

// The payoff: records of every kind ticked in the window leave through the
// save panel into one folder per kind.
TEST_F(WindowTest, ExportsTheTickedRecordsOfEveryKind)
{
    QStringList revealed;
    std::mutex revealedMutex;
    // Reveal is recorded rather than performed, as above. The previous strategies are put back at
    // the end of the test.
    const PRReveal::Strategies previous = PRReveal::setStrategies(
        {[&](const QString &path) {
             std::lock_guard lock(revealedMutex);
             revealed << path;
             return true;
         },
         [](const QUrl &) { return true; }});
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // The ASSERT inside the lambda returns only from the lambda, so a category with no rows is
    // reported and the test carries on.
    auto tickFirst = [](PRArrayController *model) {
        ASSERT_GT(model->rowCount(), 0) << qPrintable(model->objectName());
        model->setData(model->index(0, model->columnOf(QStringLiteral("bSelected"))), Qt::Checked,
                       Qt::CheckStateRole);
    };
    // Each category is shown before its first row is ticked, as a user would do it.
    page->categories().actContact();
    tickFirst(::testsupport::child<PRContactController>(page, "contactController"));
    page->categories().actMessage();
    tickFirst(::testsupport::child<PRMessageTreeController>(page, "messageTreeController"));
    page->categories().actNote();
    tickFirst(::testsupport::child<PRNoteController>(page, "noteController"));
    page->categories().actCallHistory();
    tickFirst(::testsupport::child<PRCallHistoryController>(page, "callHistoryController"));
    page->categories().actBookMark();
    tickFirst(::testsupport::child<PRBookMarkController>(page, "bookMarkController"));
    page->categories().actCalender();
    tickFirst(::testsupport::child<PRCalendarController>(page, "calendarController"));
    page->categories().actFaceTwitter();
    tickFirst(::testsupport::child<PRFaceTwitterController>(page, "faceTwitterController"));
    page->categories().actPhoto();
    ::testsupport::child<PRSrollThumView>(page, "thumView")->thumModel()->toggleTick(0);
    page->categories().actBackUpBoswer();
    // As in the browsing test: tick HomeDomain under the device folder, so the tree's files are
    // exported too.
    const QModelIndex device = ::testsupport::child<PRTreeOutlineModel>(page, "treeController")->index(0, 0);
    QModelIndex home;
    for (int row = 0; row < ::testsupport::child<PRTreeOutlineModel>(page, "treeController")->rowCount(device); ++row)
        if (::testsupport::child<PRTreeOutlineModel>(page, "treeController")->index(row, 0, device).data().toString()
            == QStringLiteral("HomeDomain"))
            home = ::testsupport::child<PRTreeOutlineModel>(page, "treeController")->index(row, 0, device);
    ASSERT_TRUE(::testsupport::child<PRTreeOutlineModel>(page, "treeController")
                    ->setData(home, Qt::Checked, Qt::CheckStateRole));
    // With something ticked in every category, Recover is enabled.
    ASSERT_TRUE(::testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());

    QTemporaryDir target;
    const QString root = target.filePath(QStringLiteral("Recovered"));
    ::testsupport::child<QPushButton>(page, "saveBtn")->click();
    ASSERT_NE(::testsupport::child<QFileDialog>(page->window(), "savePanel"), nullptr);
    // The panel proposes a file name containing this text before the test chooses its own folder.
    EXPECT_TRUE(::testsupport::child<QFileDialog>(page->window(), "savePanel")
                    ->selectedFiles()
                    .value(0)
                    .contains(QStringLiteral("Ostra ")));
    QSignalSpy ended(page, &PRResultViewController::exportEnded);
    ::testsupport::child<QFileDialog>(page->window(), "savePanel")->selectFile(root);
    QMetaObject::invokeMethod(::testsupport::child<QFileDialog>(page->window(), "savePanel"), "accept");
    ASSERT_TRUE(ended.wait(60000));
    // The run's result travels with the signal. Each failure it lists is reported with its path
    // and reason.
    const auto result = ended.first().first().value<PRExportRun::Result>();
    for (const auto &failure : result.failures)
        ADD_FAILURE() << qPrintable(failure.path) << ": " << qPrintable(failure.reason);
    // The save window is hidden once the export has ended.
    EXPECT_FALSE(::testsupport::child<QDialog>(page, "saveWindow")->isVisible());

    const QString deviceName = delegate->currentNode()->strDeviceName();
    // One folder per kind, plus one named after the device for the tree's files.
    for (const QString &folder : {QStringLiteral("Photo&Video"), deviceName, QStringLiteral("Contact"),
                                  QStringLiteral("Message"), QStringLiteral("Note"), QStringLiteral("CallHistory"),
                                  QStringLiteral("BookMark"), QStringLiteral("Calendar&Reminder"),
                                  QStringLiteral("FaceBook&Twitter")})
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + folder).isDir()) << qPrintable(folder);
    // The text summaries exist and are not empty.
    for (const QString &file : {QStringLiteral("Contact/Contacts.txt"), QStringLiteral("Note/Notes.txt"),
                                QStringLiteral("CallHistory/Call History.txt"), QStringLiteral("BookMark/BookMark.txt"),
                                QStringLiteral("Calendar&Reminder/Calendar&Reminder.txt")})
        EXPECT_GT(QFileInfo(root + QLatin1Char('/') + file).size(), 0) << qPrintable(file);
    EXPECT_FALSE(QDir(root + QStringLiteral("/Contact")).entryList({QStringLiteral("*.vcf")}).isEmpty());
    EXPECT_FALSE(QDir(root + QStringLiteral("/Message")).entryList({QStringLiteral("*.html")}).isEmpty());
    // Exactly one file for the Facebook and Twitter kind.
    EXPECT_EQ(QDir(root + QStringLiteral("/FaceBook&Twitter")).entryList(QDir::Files).size(), 1);
    const auto photo = page->intake().photoAndVideoArray.first();
    QFile copy(root + QStringLiteral("/Photo&Video/") + photo->fileNodeName());
    QFile source(photo->filePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    // The exported photo is byte-for-byte the file in the backup.
    EXPECT_EQ(copy.readAll(), source.readAll());
    EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + deviceName + QStringLiteral("/HomeDomain")).isDir());
    // More than ten files written in all.
    EXPECT_GT(result.written, 10);
    // The reveal strategy may be called after the signal; poll up to 5 s for exactly one call,
    // which must name the export folder.
    QTRY_COMPARE_WITH_TIMEOUT(revealed.size(), 1, 5000);
    EXPECT_EQ(revealed.first(), root);
    PRReveal::setStrategies(previous);
}

// The pages' bars as a new user sees them: the home page's backup list at
// the home page's size, then the results page's header and bottom bar at the
// window's size after a scan and at the smallest size the window takes there.
TEST_F(WindowTest, BarsReadCleanlyAtTheWindowsSizes)
{
    // Delivers pending layout requests so geometry is final before LayoutChecks measures it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QList<QWidget *> home = {inWindow<QLabel>("imageView"), inWindow<QLabel>("titleline"),  inWindow<QLabel>("infoTextlab"),
                             inWindow<QLabel>("notelab"),   inWindow<QTableView>("tableScrolleView"), inWindow<QPushButton>("button"),
                             inWindow<QPushButton>("helpBtn")};
    for (const PRHomeTile &tile : homeTiles())
        home << inWindow<PRViewButton>(tile.tile);
    {
        SCOPED_TRACE("home");
        // Checks the home page's bar widgets against its container, as LayoutChecks defines a
        // clean layout.
        LayoutChecks::expectClean(inWindow<QWidget>("noDeviceView"), home);
        // A cell the list cuts short shows its whole text as a tooltip.
        QTableView *list = inWindow<QTableView>("tableScrolleView");
        for (int row = 0; row < list->model()->rowCount(); ++row)
            for (int column = 0; column < list->model()->columnCount(); ++column) {
                const QModelIndex cell = list->model()->index(row, column);
                // Each cell's tooltip, as shown, equals its display text. A cell the list cuts
                // short still tells its whole value.
                EXPECT_EQ(testsupport::shownText(cell.data(Qt::ToolTipRole).toString()), cell.data().toString());
            }
        // The backup time, what tells a user's backups apart, reads whole.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex time = list->model()->index(row, PRIOSDeviceController::TimeColumn);
            // The time column is at least the text's width plus 8 px, so no backup time is cut.
            EXPECT_GE(list->visualRect(time).width(), list->fontMetrics().horizontalAdvance(time.data().toString()) + 8)
                << qPrintable(time.data().toString());
        }
    }
    screenshot(delegate->mainWindow(), QStringLiteral("home-bars"));

    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // Contacts with select-all make the selection label and the deleted-only box visible, so they
    // are measured too.
    page->categories().actContact();
    ::testsupport::child<QCheckBox>(page, "selectAllBtn")->click();
    ASSERT_TRUE(::testsupport::child<QLabel>(page, "selecteFilelab")->isVisible());
    ASSERT_TRUE(::testsupport::child<QCheckBox>(page, "checkBtn")->isVisible());
    const QList<QWidget *> bottom = {
        ::testsupport::child<QCheckBox>(page, "selectAllBtn"), ::testsupport::child<QCheckBox>(page, "checkBtn"),
        ::testsupport::child<QLabel>(page, "selecteFilelab"),  ::testsupport::child<QPushButton>(page, "exportBtn"),
        ::testsupport::child<QPushButton>(page, "saveBtn"),    ::testsupport::child<QLabel>(page, "getLogImageView"),
        ::testsupport::child<PRButton>(page, "facebookBtn"),   ::testsupport::child<PRButton>(page, "twitterBtn"),
        ::testsupport::child<PRButton>(page, "feedBackBtn")};
    const QList<QWidget *> header = {::testsupport::child<QLabel>(page, "backupNameInfolab"),
                                     ::testsupport::child<QLabel>(page, "backupSerialInfolab"),
                                     ::testsupport::child<QLabel>(page, "deviceTypeInfolab"),
                                     ::testsupport::child<QLabel>(page, "iOSTypeInfolab"),
                                     ::testsupport::child<QLabel>(page, "backupDateInfolab"),
                                     ::testsupport::child<QComboBox>(page, "backupPopBtn"),
                                     ::testsupport::child<QLineEdit>(page, "searchlab"),
                                     ::testsupport::child<QPushButton>(page, "homeBtn")};
    // The same checks run at two sizes: after the scan, and at the smallest size.
    const auto expectClean = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        LayoutChecks::expectClean(::testsupport::child<QLabel>(page, "bottomImg"), bottom);
        LayoutChecks::expectClean(::testsupport::child<QLabel>(page, "getLogImageView"),
                                  {::testsupport::child<QPushButton>(page, "getLogBtn")});
        LayoutChecks::expectClean(::testsupport::child<QLabel>(page, "GroundView"), header);
    };
    {
        SCOPED_TRACE("after the scan");
        expectClean();
        // At this size the selection and the device name read whole.
        EXPECT_FALSE(static_cast<PRElidedLabel *>(::testsupport::child<QLabel>(page, "selecteFilelab"))->isElided());
        EXPECT_FALSE(static_cast<PRElidedLabel *>(::testsupport::child<QLabel>(page, "backupNameInfolab"))->isElided());
    }
    screenshot(delegate->mainWindow(), QStringLiteral("bars-after-scan"));
    const QSize afterScan = delegate->mainWindow()->size();

    // A size of 1 × 1 is clamped to the window's minimum, so the width cannot exceed the size
    // after the scan.
    delegate->mainWindow()->resize(1, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_LE(delegate->mainWindow()->width(), afterScan.width());
    {
        SCOPED_TRACE("smallest");
        expectClean();
    }
    screenshot(delegate->mainWindow(), QStringLiteral("bars-smallest"));
}

// What a new user gets from the demo: every contact ticked and recovered
// into a new folder, and every card a validating vCard 3.0 reader takes.
TEST_F(WindowTest, RecoveredContactCardsReadBackStrictly)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // Select-all on contacts ticks every contact, deleted ones included.
    page->categories().actContact();
    ::testsupport::child<QCheckBox>(page, "selectAllBtn")->click();
    const auto contacts = page->intake().contactArray;
    ASSERT_GT(contacts.size(), 0);

    QTemporaryDir target;
    const QString root = target.filePath(QStringLiteral("Recovered"));
    ::testsupport::child<QPushButton>(page, "saveBtn")->click();
    ASSERT_NE(::testsupport::child<QFileDialog>(page->window(), "savePanel"), nullptr);
    QSignalSpy ended(page, &PRResultViewController::exportEnded);
    ::testsupport::child<QFileDialog>(page->window(), "savePanel")->selectFile(root);
    QMetaObject::invokeMethod(::testsupport::child<QFileDialog>(page->window(), "savePanel"), "accept");
    ASSERT_TRUE(ended.wait(60000));

    const QDir folder(root + QStringLiteral("/Contact"));
    const QStringList cards = folder.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
    // One card per contact.
    EXPECT_EQ(cards.size(), contacts.size());
    QStringList names, expectedNames;
    int nameless = 0;
    for (const auto &c : contacts) {
        expectedNames << c->contactName();
        // A contact counts as nameless with neither name nor company. The sample must contain
        // some, to exercise the fallback below.
        nameless += c->contactName().isEmpty() && c->contactCompany().isEmpty() ? 1 : 0;
    }
    EXPECT_GT(nameless, 0) << "the sample has carved contacts without name or company";
    for (const QString &name : cards) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Each card must pass the strict reader. Its error says why when it does not.
        const VCardReading card = readVCard(file.readAll());
        EXPECT_TRUE(card.valid()) << card.error.toStdString();
        // A card without name or company is listed by its number, or else its e-mail.
        const QString n = card.value(QStringLiteral("N"));
        const QString tel = card.value(QStringLiteral("TEL"));
        // With no N and no ORG, FN falls back to the number, or to the e-mail when there is no
        // number. Otherwise FN equals N.
        if (n.isEmpty() && card.value(QStringLiteral("ORG")).isEmpty())
            EXPECT_EQ(card.value(QStringLiteral("FN")), tel.isEmpty() ? card.value(QStringLiteral("EMAIL")) : tel);
        else
            EXPECT_EQ(card.value(QStringLiteral("FN")), n);
        names << n;
    }
    // Both lists are sorted: the cards come in file-name order and the intake in scan order.
    names.sort();
    expectedNames.sort();
    EXPECT_EQ(names, expectedNames);

    // One card byte for byte, for a contact of one number whose values need no escaping.
    std::shared_ptr<PRContactNode> plain;
    for (const auto &c : contacts) {
        const QString all = c->contactName() + c->contactCompany() + c->contactEmail() + c->contactPhone()
                            + c->contactHomepage();
        // A contact with a name, no picture, exactly one phone number, and no backslash,
        // semicolon, comma, CR or LF in any field. The loop keeps the last such contact.
        if (!c->contactName().isEmpty() && c->imageData().isEmpty() && !all.contains(QRegularExpression(
                                                                               QStringLiteral("[\\\\;,\\r\\n]")))
            && PRVCFController::phoneNumbers(c->contactPhone()).size() == 1)
            plain = c;
    }
    ASSERT_NE(plain, nullptr);
    // The card's file name is the contact's name with .vcf.
    QFile card(folder.filePath(plain->contactName() + QStringLiteral(".vcf")));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly)) << qPrintable(card.fileName());
    // Exact bytes: CRLF after each line but none after END:VCARD, and the phone trimmed.
    EXPECT_EQ(card.readAll(), QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1\r\nFN:%1\r\nORG:%2\r\n"
                                             "EMAIL;INTERNET;HOME;PREF:%3\r\nTEL;CELL;PREF:%4\r\nURL:%5\r\nEND:VCARD")
                                  .arg(plain->contactName(), plain->contactCompany(), plain->contactEmail(),
                                       plain->contactPhone().trimmed(), plain->contactHomepage())
                                  .toUtf8());
}

TEST_F(WindowTest, ExitAsksFirst)
{
    QString asked;
    // Armed before close(), whose confirmation blocks until the queued answer presses Cancel.
    answerNextModal(QStringLiteral("Cancel"), &asked);
    delegate->mainWindow()->close();
    EXPECT_EQ(asked, QStringLiteral("Are you sure you want to Exit ?"));
    // Cancel keeps the window open.
    EXPECT_TRUE(delegate->mainWindow()->isVisible());

    // The exact title " Exit " with its spaces confirms, and close() then hides the window.
    answerNextModal(QStringLiteral(" Exit "));
    delegate->mainWindow()->close();
    EXPECT_FALSE(delegate->mainWindow()->isVisible());
}

// The scan is held before its message step, so the quit certainly comes
// while it runs: the quit cancels it and joins its thread without serving
// the GUI thread, and nothing the scan posted on its way out reaches the page.
TEST_F(WindowTest, QuittingDuringAScanJoinsIt)
{
    BackupScanner &scanner = delegate->scanner();
    // The scan stops at the message stage; waitUntilHeld returns once it is there.
    scanner.holdAt(BackupScanner::Stage::Messages);
    QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
    PRResultViewController *page = delegate->GetresultViewController();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(scanner.waitUntilHeld(scanTimeoutMs));
    // The scanner thread is still running when the quit arrives.
    ASSERT_TRUE(delegate->scanner().isRunning());
    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    screenshot(delegate->mainWindow(), QStringLiteral("scanning"));

    answerNextModal(QStringLiteral(" Exit "));
    QElapsedTimer clock;
    clock.start();
    // close() asks for confirmation, cancels the scan and joins its thread before returning. The
    // time taken is measured around that one call.
    delegate->mainWindow()->close();
    const qint64 ms = clock.elapsed();
    // Printed for whoever reads the log; only the bound below is checked.
    std::printf("closing the window during a scan took %lld ms\n", static_cast<long long>(ms));
    EXPECT_FALSE(delegate->mainWindow()->isVisible());
    EXPECT_FALSE(delegate->scanner().isRunning());
    // Joining must take under 10 s.
    EXPECT_LT(ms, 10000);
    // The scan stopped where it was held: its contacts were read, its calls
    // never were.
    EXPECT_FALSE(page->intake().contactArray.isEmpty());
    EXPECT_TRUE(page->intake().callHistoryArray.isEmpty());
    // Delivers anything the scan posted on its way out. A late end would show up in the spy here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ended.count(), 0) << "the end of a scan cut short by the quit is dropped";
    EXPECT_FALSE(page->scanFinished());
}

// The user went home during a scan and pressed the backup tile again: the
// running scan keeps the page (nothing is reset under it, no second scan
// starts), and its end makes the page usable as always.
TEST_F(WindowTest, TheTilePressedDuringAScanLeavesThatScanShowing)
{
    BackupScanner &scanner = delegate->scanner();
    // Held at the contact stage: the scan has started but not ended.
    scanner.holdAt(BackupScanner::Stage::Contacts);
    QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
    PRResultViewController *page = delegate->GetresultViewController();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(scanner.waitUntilHeld(scanTimeoutMs));

    // Returns to the home page while the scan is held.
    delegate->showMainView();
    QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
    // A generation of 1 means only the first scan was ever started.
    EXPECT_EQ(scanner.generation(), 1u) << "no second scan";
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("iTunesBackupBroswerView"));
    EXPECT_FALSE(page->scanFinished());
    // The pop-up stays disabled, as during any scan.
    EXPECT_FALSE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());

    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    // Once released, the held scan runs to its end and makes the page usable.
    scanner.releaseHold();
    ASSERT_TRUE(ended.wait(scanTimeoutMs));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    EXPECT_TRUE(::testsupport::child<PRButton>(page, "contactBtn")->isEnabled());
    // The file index read before the second press survives it.
    EXPECT_GT(page->backupfiles(), 0u) << "the index read before the second press is kept";
    EXPECT_FALSE(page->intake().contactArray.isEmpty());
}

// The scan has handed its end over but its thread has not gone yet (it
// empties its arrays) when the user picks another backup from the pop-up
// the end made usable: that is a new scan, never a refusal that leaves the
// page at "1%".
TEST_F(WindowTest, APickRightAsTheScanEndsStartsTheNextScan)
{
    BackupScanner &scanner = delegate->scanner();
    // The scan stops just after handing over its end, before its thread finishes.
    scanner.holdAt(BackupScanner::Stage::Ended);
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(scanner.waitUntilHeld(scanTimeoutMs));
    // scanFirstBackup has already seen the end, so the pop-up is usable while the thread is still
    // held.
    ASSERT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    EXPECT_EQ(::testsupport::child<QLabel>(page, "iOSTypeInfolab")->text(), QStringLiteral("14.2"));

    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    page->actSelectBackUpBtn(1);
    // The pick started a second scan, generation 2, rather than being refused.
    EXPECT_EQ(scanner.generation(), 2u) << "the second start was refused";
    EXPECT_FALSE(page->scanFinished());
    EXPECT_FALSE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    ASSERT_TRUE(ended.wait(scanTimeoutMs));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(page->currentSelect(), 1);
    EXPECT_EQ(::testsupport::child<QLabel>(page, "iOSTypeInfolab")->text(), QStringLiteral("8.4"));
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    EXPECT_TRUE(::testsupport::child<QPushButton>(page, "homeBtn")->isEnabled());
    EXPECT_FALSE(page->intake().contactArray.isEmpty());
    // No refusal alert was created.
    EXPECT_EQ(delegate->mainWindow()->findChild<QMessageBox *>(QStringLiteral("scanRefusedAlert")), nullptr);
}

// A new scan starts before the end of the last one reaches the page (input
// can overtake posted events): that end is stale and dropped, and the page
// waits for its own scan.
TEST_F(WindowTest, AnEndOvertakenByANewScanIsDropped)
{
    BackupScanner &scanner = delegate->scanner();
    // The first scan is held after handing over its end.
    scanner.holdAt(BackupScanner::Stage::Ended);
    QTest::mouseClick(tile("iTunesBackupButton"), Qt::LeftButton);
    PRResultViewController *page = delegate->GetresultViewController();
    ASSERT_NE(page, nullptr);
    // Held without serving the GUI thread: the first end is still queued.
    ASSERT_TRUE(scanner.waitUntilHeld(scanTimeoutMs));
    // The page has not yet received that end.
    ASSERT_FALSE(page->scanFinished());
    QSignalSpy ended(page, &PRResultViewController::scanEnded);

    // The next scan will be held just before its own end.
    scanner.holdAt(BackupScanner::Stage::Ending);
    delegate->showMainView();
    // Starts the second scan from the home page while the first end is still queued.
    delegate->navigation()->ClickScaniTunesBackup();
    EXPECT_EQ(scanner.generation(), 2u);
    ASSERT_TRUE(scanner.waitUntilHeld(scanTimeoutMs));
    // Delivers the queued end of the first scan; the page must drop it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ended.count(), 0) << "the first scan's end was shown over the second scan";
    EXPECT_FALSE(page->scanFinished());
    // The progress still shows: the page waits for its own scan.
    EXPECT_TRUE(::testsupport::child<PRProgressView>(page, "scanProgressor")->isVisible());

    scanner.releaseHold();
    // Exactly one end reaches the page, the second scan's.
    ASSERT_TRUE(ended.wait(scanTimeoutMs));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(page->scanFinished());
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
}

// Something else holds the scanner when the user picks another backup: the
// page does not wait for a scan that never starts. It says why, shows no
// progress, keeps its pop-up and home usable, and the other scan's end is
// not taken for its own.
TEST_F(WindowTest, ARefusedPickLeavesThePageUsable)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    BackupScanner &scanner = delegate->scanner();
    // The test starts its own scan directly on the scanner and holds it before its end, so the
    // page's pick meets a busy scanner.
    scanner.holdAt(BackupScanner::Stage::Ending);
    ASSERT_TRUE(scanner.ScanIOSBackFile(delegate->GetPRIOSDeviceController()->arrangedObjects().first()->backUpFilePath(),
                                        QStringLiteral("14.2")));
    ASSERT_TRUE(scanner.waitUntilHeld(scanTimeoutMs));

    QSignalSpy ended(page, &PRResultViewController::scanEnded);
    // The pick is refused with an alert, and the page stays finished and usable.
    page->actSelectBackUpBtn(1);
    auto *alert = delegate->mainWindow()->findChild<QMessageBox *>(QStringLiteral("scanRefusedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Another scan is still running."));
    EXPECT_TRUE(page->scanFinished());
    EXPECT_FALSE(::testsupport::child<PRProgressView>(page, "scanProgressor")->isVisible());
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    EXPECT_TRUE(::testsupport::child<QPushButton>(page, "homeBtn")->isEnabled());
    alert->buttons().first()->click();

    scanner.releaseHold();
    // Waits for the test's scan thread to finish before flushing its posted events.
    scanner.wait();
    QCoreApplication::sendPostedEvents();
    // The test's own scan ended without reaching the page's spy.
    EXPECT_EQ(ended.count(), 0) << "the other scan's end is not the page's";
    // Once the scanner is free, picking the same backup again scans it.
    page->actSelectBackUpBtn(1);
    // Generation 3: the page's first scan, the test's scan, then this one.
    EXPECT_EQ(scanner.generation(), 3u);
    ASSERT_TRUE(ended.wait(scanTimeoutMs));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(::testsupport::child<QLabel>(page, "iOSTypeInfolab")->text(), QStringLiteral("8.4"));
    EXPECT_FALSE(page->intake().contactArray.isEmpty());
}

// Select All on the backup's files ticks the whole tree; the count and
// Recover follow every tick of every category together.
TEST_F(WindowTest, SelectAllOnTheBackupFilesTakesTheWholeTree)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    // The page opens on the backup's files.
    ASSERT_EQ(page->categories().currentCategory(), PRResultViewController::Category::BackUp);
    int files = 0;
    // value(0) gives a null pointer when the tree has no top level; the loop condition stops on
    // null.
    QList<const PRTreeDirNode *> folders{page->backupTree().topLevel().value(0).get()};
    while (!folders.isEmpty() && folders.first()) {
        const PRTreeDirNode *folder = folders.takeFirst();
        files += int(folder->fileChildren().size());
        for (const auto &child : folder->children())
            folders << child.get();
    }
    // More than one file, so ticking all differs from ticking one.
    ASSERT_GT(files, 1);
    const auto count = [](int n) { return QStringLiteral("You select %1 files in the backup results.").arg(n); };

    // Clicked on the box itself, as clickCheckBox explains.
    clickCheckBox(::testsupport::child<QCheckBox>(page, "selectAllBtn"));
    EXPECT_EQ(page->backupTree().getTreeSelectedItemNum(), files);
    // The files the export takes match the tree's count.
    EXPECT_EQ(PRExportRun::tickedBackupFiles(page->backupTree()).size(), files) << "what Recover takes";
    EXPECT_EQ(::testsupport::child<QLabel>(page, "selecteFilelab")->text(), count(files));

    // Every contact besides, then none again: the files still count.
    QTest::mouseClick(::testsupport::child<PRButton>(page, "contactBtn"), Qt::LeftButton);
    EXPECT_FALSE(::testsupport::child<QCheckBox>(page, "selectAllBtn")->isChecked());
    clickCheckBox(::testsupport::child<QCheckBox>(page, "selectAllBtn"));
    EXPECT_EQ(::testsupport::child<QLabel>(page, "selecteFilelab")->text(),
              count(files + int(page->intake().contactArray.size())));
    clickCheckBox(::testsupport::child<QCheckBox>(page, "selectAllBtn"));
    EXPECT_TRUE(::testsupport::child<QLabel>(page, "selecteFilelab")->isVisible());
    // Unticking the contacts leaves the files' count in place.
    EXPECT_EQ(::testsupport::child<QLabel>(page, "selecteFilelab")->text(), count(files));
    EXPECT_TRUE(::testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());

    // The files' box says whether the whole tree is ticked.
    QTest::mouseClick(::testsupport::child<PRButton>(page, "backupBroswerBtn"), Qt::LeftButton);
    // Back on the files, the box reads checked while the whole tree is ticked.
    EXPECT_TRUE(::testsupport::child<QCheckBox>(page, "selectAllBtn")->isChecked());
    // The first child of the device folder.
    const QModelIndex home =
        ::testsupport::child<PRTreeOutlineModel>(page, "treeController")
            ->index(0, 0, ::testsupport::child<PRTreeOutlineModel>(page, "treeController")->index(0, 0));
    ASSERT_TRUE(::testsupport::child<PRTreeOutlineModel>(page, "treeController")
                    ->setData(home, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(::testsupport::child<QCheckBox>(page, "selectAllBtn")->isChecked());
    // Two clicks: the first ticks the whole tree again, the second unticks all of it.
    clickCheckBox(::testsupport::child<QCheckBox>(page, "selectAllBtn"));
    clickCheckBox(::testsupport::child<QCheckBox>(page, "selectAllBtn"));
    EXPECT_EQ(page->backupTree().getTreeSelectedItemNum(), 0);
    EXPECT_FALSE(::testsupport::child<QPushButton>(page, "saveBtn")->isEnabled());
}

// The search box's text filters whichever category is shown next; one
// without a search shows all of itself.
TEST_F(WindowTest, TheSearchTextFiltersTheCategoryShownNext)
{
    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    const PRResultIntake &intake = page->intake();
    const QList<PRNodeRef> contacts(intake.contactArray.cbegin(), intake.contactArray.cend());
    const QList<PRNodeRef> notes(intake.noteArray.cbegin(), intake.noteArray.cend());
    // The cancel callback always returns false, so each search runs to its end. The count is the
    // reference for the tables.
    const auto found = [](PRSearchKind kind, const QList<PRNodeRef> &records, const QString &text) {
        return int(PRResultSearch::search(kind, records, text, [] { return false; }).size());
    };
    // A letter some notes hold, but not all.
    QString text;
    // The first letter from a to z that some notes contain but not all. Every note and no note
    // would both leave the filter untested.
    for (char letter = 'a'; letter <= 'z' && text.isEmpty(); ++letter) {
        const int n = found(PRSearchKind::Note, notes, QString(QLatin1Char(letter)));
        if (n > 0 && n < notes.size())
            text = QString(QLatin1Char(letter));
    }
    ASSERT_FALSE(text.isEmpty());

    QSignalSpy shown(page, &PRResultViewController::searchShown);
    QTest::mouseClick(::testsupport::child<PRButton>(page, "contactBtn"), Qt::LeftButton);
    // Types the text as keys into the search box. searchShown fires when the filtered list is
    // shown.
    QTest::keyClicks(::testsupport::child<QLineEdit>(page, "searchlab"), text);
    ASSERT_TRUE(shown.wait(scanTimeoutMs));
    EXPECT_EQ(::testsupport::child<PRContactController>(page, "contactController")->rowCount(),
              found(PRSearchKind::Contact, contacts, text));
    QTest::mouseClick(::testsupport::child<PRButton>(page, "noteBtn"), Qt::LeftButton);
    ASSERT_TRUE(shown.wait(scanTimeoutMs));
    // Switching to notes filters them by the same text.
    EXPECT_EQ(::testsupport::child<PRNoteController>(page, "noteController")->rowCount(),
              found(PRSearchKind::Note, notes, text));
    QTest::mouseClick(::testsupport::child<PRButton>(page, "facetwitterBtn"), Qt::LeftButton);
    // Facebook and Twitter show in full, since that category has no search.
    EXPECT_EQ(::testsupport::child<PRFaceTwitterController>(page, "faceTwitterController")->rowCount(),
              intake.faceTwitterArray.size());

    QTest::mouseClick(::testsupport::child<PRButton>(page, "noteBtn"), Qt::LeftButton);
    ::testsupport::child<QLineEdit>(page, "searchlab")->clear();
    // Clearing the box restores every note. QTRY polls until the table has all of them again.
    QTRY_COMPARE_WITH_TIMEOUT(::testsupport::child<PRNoteController>(page, "noteController")->rowCount(),
                              int(notes.size()), scanTimeoutMs);
}

// Unlike WindowTest, each test writes its own backups into its own home and opens the window only
// afterwards, via open().
class BackupListWindow : public ::testing::Test
{
protected:
    // The home is set first; the window is not built until open().
    void SetUp() override { Paths::setHomeFolder(home.path()); }
    void TearDown() override
    {
        // The window and delegate go before the home is reset; QTemporaryDir then removes the
        // backups.
        delegate.reset();
        Paths::setHomeFolder(QString());
    }
    void open()
    {
        delegate = std::make_unique<VeldruneAppDelegate>(NotificationCenter::defaultCenter());
        delegate->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->mainWindow()));
    }
    void write(const char *name, const char *version, bool encrypted)
    {
        // The same backup folder under the home as in WindowTest.
        writeSampleBackup(home.path() + QStringLiteral("/Library/Application Support/MobileSync/Backup/")
                              + QLatin1String(name),
                          QLatin1String(version), encrypted);
    }
    // Clicks a tile or button and waits for the end of the scan it starts.
    PRResultViewController *scanBy(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        PRResultViewController *page = delegate->GetresultViewController();
        // The spy is made after the click. scanFinished() covers an end already delivered; wait()
        // covers one still queued.
        QSignalSpy ended(page, &PRResultViewController::scanEnded);
        // Null when no page exists or no end arrives before the timeout.
        return page && (page->scanFinished() || ended.wait(scanTimeoutMs)) ? page : nullptr;
    }
    QWidget *backupTile() { return delegate->mainWindow()->findChild<PRViewButton *>(QStringLiteral("iTunesBackupButton")); }

    QTemporaryDir home;
    std::unique_ptr<VeldruneAppDelegate> delegate;
    // A widget of the main window, found by its name as a user's tools find it.
    template<typename W>
    W *inWindow(const char *name) const
    {
        return ::testsupport::child<W>(delegate->mainWindow(), name);
    }
};

// The list is sorted by name and an encrypted backup may come first: the
// tile scans the first one that can be read, "Scan Backup" the row
// selected, and an encrypted pick is refused where the user is.
TEST_F(BackupListWindow, AnEncryptedBackupListedFirstLocksNothingOut)
{
    // Folder names give the list order, so the encrypted backup comes first.
    write("00008030-0001", "12.1", true);
    write("00008030-0002", "14.2", false);
    write("00008030-0003", "8.4", false);
    open();
    // Scan Backup needs a selected row.
    EXPECT_FALSE(inWindow<QPushButton>("button")->isEnabled()) << "no row selected";
    PRResultViewController *page = scanBy(backupTile());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(::testsupport::child<QLabel>(page, "iOSTypeInfolab")->text(), QStringLiteral("14.2"));
    // The tile scanned the 14.2 backup, list index 1, skipping the unreadable one.
    EXPECT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->currentIndex(), 1);

    answerNextModal(QStringLiteral(" Back "));
    QTest::mouseClick(::testsupport::child<QPushButton>(page, "homeBtn"), Qt::LeftButton);
    // Row 0 is the encrypted one. Scan Backup refuses it and the home page stays visible.
    clickRow(inWindow<QTableView>("tableScrolleView"), 0);
    ASSERT_TRUE(inWindow<QPushButton>("button")->isEnabled());
    QTest::mouseClick(inWindow<QPushButton>("button"), Qt::LeftButton);
    EXPECT_FALSE(answerAlert(delegate->mainWindow(), QStringLiteral("encryptedBackupAlert")).isEmpty());
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));

    clickRow(inWindow<QTableView>("tableScrolleView"), 2);
    // A scan from the home page reuses the same page object.
    ASSERT_EQ(scanBy(inWindow<QPushButton>("button")), page);
    EXPECT_EQ(::testsupport::child<QLabel>(page, "iOSTypeInfolab")->text(), QStringLiteral("8.4"));
    EXPECT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->currentIndex(), 2);
    // Picking the encrypted backup from the pop-up is refused on the results page. The pop-up
    // stays enabled and on index 2.
    pickFromPopUp(::testsupport::child<QComboBox>(page, "backupPopBtn"), 0);
    EXPECT_FALSE(answerAlert(delegate->mainWindow(), QStringLiteral("encryptedBackupAlert")).isEmpty());
    EXPECT_TRUE(::testsupport::child<QComboBox>(page, "backupPopBtn")->isEnabled());
    EXPECT_EQ(::testsupport::child<QComboBox>(page, "backupPopBtn")->currentIndex(), 2);
}

TEST_F(BackupListWindow, WithoutABackupThePageSaysSoAndHomeLeadsBack)
{
    open();
    QString asked;
    // The tile press shows a modal that says no backup was found; the queued answer presses " OK
    // ".
    answerNextModal(QStringLiteral(" OK "), &asked);
    QTest::mouseClick(backupTile(), Qt::LeftButton);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("No backups have been found."))) << qPrintable(asked);
    PRResultViewController *page = delegate->GetresultViewController();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(::testsupport::child<QLabel>(page, "scanInfolab")->isVisible());
    EXPECT_EQ(::testsupport::child<QLabel>(page, "scanInfolab")->text(),
              QStringLiteral("No backup was found on this computer."));
    // With no backup the page shows the message instead of progress, and the categories stay
    // disabled.
    EXPECT_FALSE(::testsupport::child<PRProgressView>(page, "scanProgressor")->isVisible());
    EXPECT_FALSE(::testsupport::child<PRButton>(page, "contactBtn")->isEnabled());
    answerNextModal(QStringLiteral(" Back "));
    QTest::mouseClick(::testsupport::child<QPushButton>(page, "homeBtn"), Qt::LeftButton);
    EXPECT_EQ(delegate->navigation()->visiblePage(), inWindow<QWidget>("noDeviceView"));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, since the platform plugin is chosen when the application is
    // built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFFmpegBackend();
    QApplication app(argc, argv);
    // Several tests close the window. This keeps a closed last window from asking the application
    // to quit while later tests still run.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The window's size is the user's: whatever a page shows (a scan's counts,
// any category, another backup from the pop-up), it never grows by itself,
// and the smallest size it allows is known at start.
TEST_F(WindowTest, TheWindowKeepsItsSizeWhateverItShows)
{
    // The cast gives access to centralWidget() for the size hint below.
    auto *w = qobject_cast<QMainWindow *>(delegate->mainWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize start = w->size();
    const QSize smallest = w->minimumSize();
    // Counts the window's resize events and returns false, so every event still reaches the
    // window.
    struct ResizeCount : QObject
    {
        int resizes = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            resizes += e->type() == QEvent::Resize ? 1 : 0;
            return false;
        }
    } count;
    w->installEventFilter(&count);
    // Size and minimum must match the start, with no resize event in between, and the page's
    // minimum size hint must fit within the minimum size.
    const auto expectSame = [&](const char *step) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(w->size(), start) << step;
        EXPECT_EQ(w->minimumSize(), smallest) << step;
        EXPECT_EQ(count.resizes, 0) << step;
        // What the page shows fits in that size: nothing is squeezed.
        const QSize needed = w->centralWidget()->minimumSizeHint();
        EXPECT_LE(needed.width(), smallest.width()) << step;
        EXPECT_LE(needed.height(), smallest.height()) << step;
    };

    // Dates, sizes and counts are never cut in the tables.
    const auto expectWholeValues = [](QTableView *table) {
        if (!table || !table->model())
            return;
        QAbstractItemModel *model = table->model();
        // Only columns with these header titles are checked. The loop stops before the last
        // column, and checks at most 50 rows of each.
        static const QStringList fixedForm = {QStringLiteral("Date"), QStringLiteral("Start"), QStringLiteral("End"),
                                              QStringLiteral("Size"), QStringLiteral("Messages")};
        for (int column = 0; column < model->columnCount() - 1; ++column) {
            if (!fixedForm.contains(model->headerData(column, Qt::Horizontal).toString()))
                continue;
            for (int row = 0; row < std::min(model->rowCount(), 50); ++row) {
                const QString text = model->index(row, column).data().toString();
                // Each value must fit its column with 6 px to spare.
                EXPECT_GE(table->columnWidth(column), table->fontMetrics().horizontalAdvance(text) + 6)
                    << qPrintable(text);
            }
        }
    };

    PRResultViewController *page = scanFirstBackup();
    ASSERT_NE(page, nullptr);
    expectSame("the scan");
    // Switches to backup 1 after the first round and back to 0 after the second, so both backups'
    // pages are seen.
    for (int backup : {1, 0}) {
        const auto categories = {&PRResultCategories::actBackUpBoswer, &PRResultCategories::actPhoto,
                                 &PRResultCategories::actContact,      &PRResultCategories::actMessage,
                                 &PRResultCategories::actNote,         &PRResultCategories::actCallHistory,
                                 &PRResultCategories::actBookMark,     &PRResultCategories::actCalender,
                                 &PRResultCategories::actFaceTwitter};
        int shown = 0;
        for (auto category : categories) {
            (page->categories().*category)();
            screenshot(w, QStringLiteral("category-%1-%2").arg(backup).arg(shown++));
            // The first record's preview, as a click shows it.
            if (QAbstractItemView *view = page->categories().currentTableView();
                view && view->model() && view->model()->rowCount() > 0)
                view->setCurrentIndex(view->model()->index(0, 0));
            expectSame("a category");
            expectWholeValues(page->categories().currentTableView());
        }
        // The backup's files, in a folder that holds some.
        page->categories().actBackUpBoswer();
        QTreeView *outline = ::testsupport::child<QTreeView>(page, "treeOutlineView");
        // Walks down the outline, expanding and choosing each folder, until the file table shows
        // rows.
        for (QModelIndex folder = outline->model()->index(0, 0); folder.isValid()
             && ::testsupport::child<PRTreeFileController>(page, "treeFileController")->rowCount() == 0;
             folder = outline->indexBelow(folder)) {
            outline->expand(folder);
            outline->setCurrentIndex(folder);
        }
        EXPECT_GT(::testsupport::child<PRTreeFileController>(page, "treeFileController")->rowCount(), 0);
        expectWholeValues(::testsupport::child<QTableView>(page, "treetableView"));
        QSignalSpy ended(page, &PRResultViewController::scanEnded);
        // The spy is made before the switch, so the new scan's end is caught.
        page->actSelectBackUpBtn(backup);
        ASSERT_TRUE(ended.wait(scanTimeoutMs));
        expectSame("another backup");
    }
    // The filter is removed before the deliberate resize below.
    w->removeEventFilter(&count);

    // A contact without a note keeps its lines together.
    page->categories().actContact();
    // Called at once: the first contact row with a name and phone but no note, or -1 if there is
    // none.
    const int noteless = [&] {
        for (int row = 0; row < ::testsupport::child<PRContactController>(page, "contactController")->rowCount();
             ++row) {
            const auto contact = std::static_pointer_cast<PRContactNode>(
                ::testsupport::child<PRContactController>(page, "contactController")->arrangedObjects().at(row));
            if (contact->contactNote().isEmpty() && !contact->contactName().isEmpty()
                && !contact->contactPhone().isEmpty())
                return row;
        }
        return -1;
    }();
    ASSERT_GE(noteless, 0);
    ::testsupport::child<QTableView>(page, "contactTableView")
        ->setCurrentIndex(::testsupport::child<PRContactController>(page, "contactController")->index(noteless, 1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(::testsupport::child<QLabel>(page, "contactNamelab")->isVisible()
                && ::testsupport::child<QLabel>(page, "contactPhonelab")->isVisible());
    // Each line as tall as its text: the room below goes to no line.
    for (QLabel *line :
         {::testsupport::child<QLabel>(page, "contactNamelab"), ::testsupport::child<QLabel>(page, "contactPhonelab")})
        EXPECT_LE(line->height(), line->heightForWidth(line->width()) + 4) << qPrintable(line->text());

    // At its smallest, the header reads whole or tells its text on the
    // pointer, and the pop-up shows the backup chosen.
    w->resize(1, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(w->size(), smallest);
    LayoutChecks::expectClean(::testsupport::child<QLabel>(page, "GroundView"),
                              {::testsupport::child<QLabel>(page, "backupNameInfolab"),
                               ::testsupport::child<QLabel>(page, "backupSerialInfolab"),
                               ::testsupport::child<QLabel>(page, "deviceTypeInfolab"),
                               ::testsupport::child<QLabel>(page, "iOSTypeInfolab"),
                               ::testsupport::child<QLabel>(page, "backupDateInfolab"),
                               ::testsupport::child<QComboBox>(page, "backupPopBtn")});
    const auto whole = [](QWidget *label) {
        return !static_cast<PRElidedLabel *>(label)->isElided();
    };
    // At the smallest size, the name, serial, version and date labels are not cut.
    EXPECT_TRUE(whole(::testsupport::child<QLabel>(page, "backupNameInfolab"))
                && whole(::testsupport::child<QLabel>(page, "backupSerialInfolab"))
                && whole(::testsupport::child<QLabel>(page, "iOSTypeInfolab"))
                && whole(::testsupport::child<QLabel>(page, "backupDateInfolab")));
    QStyleOptionComboBox box;
    box.initFrom(::testsupport::child<QComboBox>(page, "backupPopBtn"));
    // The combo's text area at this size must be wide enough for the chosen backup's text.
    const QRect text = ::testsupport::child<QComboBox>(page, "backupPopBtn")
                           ->style()
                           ->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField,
                                            ::testsupport::child<QComboBox>(page, "backupPopBtn"));
    EXPECT_GE(text.width(),
              ::testsupport::child<QComboBox>(page, "backupPopBtn")
                  ->fontMetrics()
                  .horizontalAdvance(::testsupport::child<QComboBox>(page, "backupPopBtn")->currentText()));
    screenshot(w, QStringLiteral("results-smallest"));
}
