// The results page fed as a scan feeds it: from another thread, with the
// page's widgets checked on the GUI thread.

#include "tests/support/eventwait.h"
#include "tests/support/qtprinters.h"
#include "tests/support/windowtesting.h"

#include "backup/notificationnames.h"
#include "backup/priosdevicecontroller.h"
#include "platform/notificationcenter.h"
#include "results/prresultviewcontroller.h"
#include "widgets/prsharedcontrols.h"
#include "tests/widgets/layoutchecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Host handed to the page in these tests: it answers true for any version check, reports no
// connected device and no main window, and records the folders the page asks it to scan instead of
// scanning them.
class FakeHost : public PRResultPageHost
{
public:
    // Returns whatever the page last set through setCurrentNode, or null before any call.
    std::shared_ptr<PRIOSDeviceNode> currentNode() const override { return node; }
    void setCurrentNode(const std::shared_ptr<PRIOSDeviceNode> &n) override { node = n; }
    bool IOSVersionIOS6(const QString &) override { return true; }
    // Hands out the host's own controller; the tests treat it as the empty backup list, which is
    // why each showView here raises the "No backups" alert.
    PRIOSDeviceController *GetPRIOSDeviceController() override { return &list; }
    bool getDeviceConnected() const override { return false; }
    // Records the folder and reports success without reading anything.
    bool ScanIOSBackFile(const QString &folder) override
    {
        scanned << folder;
        return true;
    }
    void showResultView() override {}
    void ClickBackup() override {}
    void ClickBackupAction() override {}
    void showMainView() override {}
    QWidget *mainWindow() override { return nullptr; }

    // Holds the node the page set as current.
    std::shared_ptr<PRIOSDeviceNode> node;
    PRIOSDeviceController list;
    // Every folder passed to ScanIOSBackFile, in call order, with duplicates kept.
    QStringList scanned;
};

// Builds one contact record; name and phone are read as UTF-8, and deleted marks it as a deleted
// record rather than a live one.
std::shared_ptr<PRContactNode> contact(const char *name, const char *phone, bool deleted = false)
{
    auto c = std::make_shared<PRContactNode>();
    c->setContactName(QString::fromUtf8(name));
    c->setContactPhone(QString::fromUtf8(phone));
    c->setBDeleted(deleted);
    return c;
}

// Answers the next modal message box with its first button.
void dismissNextModal(QString *seenText)
{
    // A zero-delay timer fires on a later turn of the event loop, which is the modal box's own
    // loop once the caller has opened it. If no message box is active yet, the callback arms
    // itself again, so it polls one turn at a time until a box appears. seenText must stay valid
    // until then.
    QTimer::singleShot(0, [seenText] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            dismissNextModal(seenText);
            return;
        }
        *seenText = box->text();
        // Answers with whichever button the box lists first.
        box->buttons().first()->click();
    });
}

class ResultPageTest : public ::testing::Test
{
protected:
    // The dismisser is armed before the page is built and shown, because showView opens the alert
    // modally and would not return until something answers it.
    void SetUp() override
    {
        QString alert;
        dismissNextModal(&alert);  // the empty backup list's alert
        page = std::make_unique<PRResultViewController>(host, NotificationCenter::defaultCenter());
        page->resize(1000, 640);
        page->showView(nullptr);
        // Copied only after showView returns, so the local the callback wrote into is read after
        // the box has been answered.
        noBackupAlert = alert;
    }

    // Posts as a scan thread does and waits, serving the GUI thread, until
    // the scan's end has been shown.
    void runScan(const std::function<void(NotificationCenter &)> &body)
    {
        // Atomic because the scan thread writes it while the GUI thread polls it.
        std::atomic<bool> done{false};
        // Runs the body and then ScanThreadFinish on a separate thread, so both post from off the
        // GUI thread as a real scan does.
        std::thread scan([&] {
            body(NotificationCenter::defaultCenter());
            page->ScanThreadFinish();
            done = true;
        });
        // Pumps GUI events in slices of at most 10 ms while the thread runs, so work the scan
        // thread hands to the GUI thread is served instead of waiting behind this loop.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The thread has already passed its last statement when done is seen, so join returns at
        // once.
        scan.join();
        // The page files what the scan handed over beside it, and shows the
        // end once everything before it is filed.
        ASSERT_TRUE(QTest::qWaitFor([this] { return page->scanFinished(); }, 60000));
        // Delivers events still queued once scanFinished turns true, so the checks that follow see
        // settled widgets. A failed ASSERT above returns only from runScan.
        QCoreApplication::processEvents();
    }

    // A widget or model of the page, by its name.
    template<typename T>
    T *part(const char *name) const
    {
        // Finds the page's child by its object name.
        return testsupport::child<T>(page.get(), name);
    }

    // Declared before page, so the page is destroyed first while the host it was given is still
    // alive.
    FakeHost host;
    std::unique_ptr<PRResultViewController> page;
    // Text of the alert answered during SetUp.
    QString noBackupAlert;
};

TEST_F(ResultPageTest, EmptyBackupListSaysSo)
{
    EXPECT_EQ(noBackupAlert, QStringLiteral("No backups have been found. Please connect your iOS device to Mac and "
                                            "backup with Ostra/iTunes."));
    // With no backups, the combo holds the single "No Device" entry.
    EXPECT_EQ(part<QComboBox>("backupPopBtn")->count(), 1);
    EXPECT_EQ(part<QComboBox>("backupPopBtn")->itemText(0), QStringLiteral("No Device"));
    // Before any scan the label keeps its two trailing spaces with no number after them.
    EXPECT_EQ(part<QLabel>("contactNumlab")->text(), QStringLiteral("Contacts:  "));
}

TEST_F(ResultPageTest, ScanThreadRecordsReachThePageInBatches)
{
    QSignalSpy ended(page.get(), &PRResultViewController::scanEnded);
    runScan([&](NotificationCenter &nc) {
        for (int i = 0; i < 10000; ++i) {
            auto entry = std::make_shared<PRTreeDirNode>();
            // Every thousandth index gives an empty path: i = 0, 1000, …, 9000 is 10 entries, so
            // 10000 − 10 = 9990 reach the tree.
            entry->setFilePath(i % 1000 == 0 ? QString() : QStringLiteral("Media/DCIM/%1.JPG").arg(i));
            nc.post(Notifications::FindBackUpDirFileInfo, nodeToVariant(entry));
        }
        // Two live contacts, then two deleted ones. The deleted Ann repeats a live contact's name
        // and phone. The expectations below count her neither as deleted nor as an extra row: 2
        // live, 1 deleted (Carl), and 3 rows in the contact table.
        nc.post(Notifications::ScanContactInfo, nodeToVariant(contact("Ann", "+1 415 555 0134")));
        nc.post(Notifications::ScanContactInfo, nodeToVariant(contact("Bob", "+1 212 555 0147")));
        nc.post(Notifications::ScanDelContactInfo, nodeToVariant(contact("Ann", "+1 415 555 0134")));
        nc.post(Notifications::ScanDelContactInfo, nodeToVariant(contact("Carl", "+1 305 555 0199")));
        // Progress is posted last, at 40. After the end, the label must still read 0% and be
        // hidden.
        nc.post(Notifications::ScanProgressInfo, 40);
    });
    // The end is announced exactly once for the one ScanThreadFinish.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(page->backupfiles(), 9990u) << "entries without a path never reach the tree";
    // All 9990 paths hang under a single top-level device folder.
    EXPECT_EQ(part<PRTreeOutlineModel>("treeController")->rowCount(), 1) << "one device folder";
    EXPECT_EQ(part<QLabel>("contactNumlab")->text(), QStringLiteral("Contacts:  2"));
    EXPECT_EQ(part<QLabel>("delContactNumlab")->text(), QStringLiteral("Contacts:  1"));
    EXPECT_EQ(part<QLabel>("delPhotovideoNumlab")->text(), QStringLiteral("Photo&Video:  0"));
    // The scan's end: progress reset and hidden, categories open.
    EXPECT_EQ(part<QLabel>("progressTextField")->text(), QStringLiteral("0%"));
    EXPECT_TRUE(part<QLabel>("progressTextField")->isHidden());
    EXPECT_TRUE(part<PRButton>("contactBtn")->isEnabled());
    // The scan's end leaves the page on the BackUp category until a category is chosen.
    EXPECT_EQ(page->categories().currentCategory(), PRResultViewController::Category::BackUp);

    page->categories().actContact();
    ASSERT_EQ(part<PRContactController>("contactController")->rowCount(), 3);
    PRArrayController *contacts = part<PRContactController>("contactController");
    // Row 2 is Carl, who is only deleted, so its name column is coloured 217, 81, 30. Row 0 is a
    // live contact and has no foreground value at all.
    const auto red = contacts->data(contacts->index(2, 1), Qt::ForegroundRole);
    EXPECT_EQ(red.value<QColor>(), QColor(217, 81, 30));
    EXPECT_FALSE(contacts->data(contacts->index(0, 1), Qt::ForegroundRole).isValid());
}

namespace {

// A contact that tells where it was freed. Its destructor waits for the
// gate: freed on the GUI thread, it would hold the page's call there.
struct WatchedContact : PRContactNode
{
    // The destructor waits on this for up to 30 s before reporting.
    std::shared_future<void> gate;
    // Receives the id of the thread that ran the destructor; it is set exactly once.
    std::promise<std::thread::id> *freedOn = nullptr;
    ~WatchedContact() override
    {
        // Bounded, so a gate that is never opened delays the destructor by 30 s at most.
        gate.wait_for(std::chrono::seconds(30));
        freedOn->set_value(std::this_thread::get_id());
    }
};

} // namespace

TEST_F(ResultPageTest, AnEarlierScanIsFreedOffTheGuiThreadAndANewOneStartsEmpty)
{
    std::promise<void> open;
    std::promise<std::thread::id> freed;
    // The future is taken before the record can be destroyed, since its destructor fulfils the
    // promise.
    auto freedOn = freed.get_future();
    auto watched = std::make_shared<WatchedContact>();
    watched->setContactName(QStringLiteral("Ann"));
    watched->gate = open.get_future().share();
    watched->freedOn = &freed;
    runScan([&](NotificationCenter &nc) {
        // std::exchange hands over the test's only reference and leaves watched null, so the page
        // holds the last owners and the destructor runs wherever the page drops them.
        nc.post(Notifications::ScanContactInfo, nodeToVariant(std::exchange(watched, nullptr)));
        nc.post(Notifications::ScanContactInfo, nodeToVariant(contact("Bob", "+1 212 555 0147")));
        auto entry = std::make_shared<PRTreeDirNode>();
        entry->setFilePath(QStringLiteral("Media/DCIM/1.JPG"));
        nc.post(Notifications::FindBackUpDirFileInfo, nodeToVariant(entry));
    });
    page->categories().actContact();
    ASSERT_EQ(part<PRContactController>("contactController")->rowCount(), 2);

    // The gate is still closed, so a destructor run inside this call on the GUI thread would hold
    // it for 30 s and leave the future ready. The timeout check below shows it returned first.
    page->releaseUIMemory();
    // Back here while the record is still being freed, with nothing of it
    // shown or kept.
    EXPECT_EQ(freedOn.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(part<PRContactController>("contactController")->rowCount(), 0);
    EXPECT_TRUE(page->intake().contactArray.isEmpty());
    EXPECT_EQ(part<PRTreeOutlineModel>("treeController")->rowCount(), 0);
    // Opening the gate lets the pending destructor finish; waitReleased then waits for the release
    // work to complete.
    open.set_value();
    page->waitReleased();
    ASSERT_EQ(freedOn.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // The record died on a thread other than the test's GUI thread.
    EXPECT_NE(freedOn.get(), std::this_thread::get_id());

    // A new scan's start empties what the last one left, even when nothing
    // emptied the page before it.
    runScan([&](NotificationCenter &nc) {
        // A second scan with only Carl, started without any release between the two scans.
        nc.post(Notifications::ScanContactInfo, nodeToVariant(contact("Carl", "+1 305 555 0199")));
    });
    // showView with the backup list still empty raises the alert again, so the dismisser is armed
    // before it.
    QString alert;
    dismissNextModal(&alert); // the empty backup list's alert
    page->showView(nullptr);
    // After showView, both the intake array and the contact table's list are empty.
    EXPECT_TRUE(page->intake().contactArray.isEmpty());
    EXPECT_TRUE(page->intake().tableLists().contact.isEmpty());
}

TEST_F(ResultPageTest, TicksCountOnlyRealChanges)
{
    runScan([](NotificationCenter &nc) {
        nc.post(Notifications::ScanContactInfo, nodeToVariant(contact("Ann", "1")));
        nc.post(Notifications::ScanContactInfo, nodeToVariant(contact("Bob", "2")));
    });
    page->categories().actContact();
    PRArrayController *model = part<PRContactController>("contactController");
    // The tick column is looked up by its header name, not by a fixed position.
    const QModelIndex tick = model->index(0, model->columnOf(QStringLiteral("bSelected")));
    EXPECT_TRUE(model->flags(tick) & Qt::ItemIsUserCheckable);
    model->setData(tick, Qt::Checked, Qt::CheckStateRole);
    // Ticking an already ticked row again must not count twice: the count stays at 1.
    model->setData(tick, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(page->categories().selectedFilesNum(), 1);
    EXPECT_EQ(part<QLabel>("selecteFilelab")->text(), QStringLiteral("You select 1 files in the backup results."));
    EXPECT_TRUE(part<QPushButton>("saveBtn")->isEnabled());
    // Unticking brings the count back to 0, which disables the save button.
    model->setData(tick, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(page->categories().selectedFilesNum(), 0);
    EXPECT_FALSE(part<QPushButton>("saveBtn")->isEnabled());
}

TEST_F(ResultPageTest, ATickFollowsTheClickedRowAndItsSelection)
{
    runScan([](NotificationCenter &nc) {
        for (const char *name : {"Ann", "Bob", "Carl", "Dora"})
            nc.post(Notifications::ScanContactInfo, nodeToVariant(contact(name, "1")));
    });
    page->categories().actContact();
    PRArrayController *model = part<PRContactController>("contactController");
    const int tick = model->columnOf(QStringLiteral("bSelected"));
    QTableView *table = part<QTableView>("contactTableView");
    table->clearSelection();
    // Rows 1 and 2 are selected as whole rows, so a tick on either of them applies to both.
    table->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A row outside the selection: only that row.
    model->setData(model->index(3, tick), Qt::Checked, Qt::CheckStateRole);
    // Row 3 lies outside the selection, so only it is ticked and row 1 stays unticked.
    EXPECT_EQ(page->categories().selectedFilesNum(), 1);
    EXPECT_FALSE(model->data(model->index(1, tick), Qt::CheckStateRole).toInt());
    // A row of the selection: the whole selection.
    model->setData(model->index(1, tick), Qt::Checked, Qt::CheckStateRole);
    // Ticking row 1 also ticks row 2: the count is 1 + 2 = 3, and row 0 stays as it was.
    EXPECT_EQ(page->categories().selectedFilesNum(), 3);
    EXPECT_EQ(model->data(model->index(2, tick), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model->data(model->index(0, tick), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Unticking row 2 unticks rows 1 and 2 alike, leaving only row 3: 3 − 2 = 1.
    model->setData(model->index(2, tick), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(page->categories().selectedFilesNum(), 1);
}

TEST_F(ResultPageTest, HeaderClickSortsAndSearchFiltersTheCurrentTable)
{
    runScan([](NotificationCenter &nc) {
        for (const char *name : {"Carl", "ann", "Bob", "Anna"})
            nc.post(Notifications::ScanContactInfo, nodeToVariant(contact(name, "555")));
    });
    page->categories().actContact();
    // orderFlags returns shared, assignable sort state; clearing it makes the first click sort
    // ascending whatever earlier tests left behind.
    PRResultSorting::orderFlags() = {};
    const int nameColumn = part<PRContactController>("contactController")->columnOf(QStringLiteral("Name"));
    Q_EMIT part<QTableView>("contactTableView")->horizontalHeader()->sectionClicked(nameColumn);
    auto nameAt = [&](int row) {
        const PRNodeRef node = part<PRContactController>("contactController")->nodeAt(row);
        return std::static_pointer_cast<PRContactNode>(node)->contactName();
    };
    // The ascending sort is case sensitive by character code: 'A'(65) < 'B' < 'C' < 'a'(97) gives
    // Anna, Bob, Carl, ann.
    EXPECT_EQ(nameAt(0), QStringLiteral("Anna"));
    EXPECT_EQ(nameAt(3), QStringLiteral("ann"));
    // Sorting leaves the first row selected.
    EXPECT_TRUE(part<QTableView>("contactTableView")->selectionModel()->isRowSelected(0, {}));
    // A second click on the same header reverses the order, so ann comes first.
    Q_EMIT part<QTableView>("contactTableView")->horizontalHeader()->sectionClicked(nameColumn);
    EXPECT_EQ(nameAt(0), QStringLiteral("ann"));
    // The tick column never sorts.
    Q_EMIT part<QTableView>("contactTableView")->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(nameAt(0), QStringLiteral("ann"));

    QSignalSpy shown(page.get(), &PRResultViewController::searchShown);
    // The search ignores case: "AN" matches ann and Anna but not Carl or Bob. It finishes
    // asynchronously, hence the wait on searchShown.
    page->categories().StartSearchThread(QStringLiteral("AN"));
    ASSERT_TRUE(shown.wait(testsupport::kEventWaitMs));
    EXPECT_EQ(part<PRContactController>("contactController")->rowCount(), 2);
    // An empty term restores all four rows at once, with no wait.
    page->categories().StartSearchThread(QString());
    EXPECT_EQ(part<PRContactController>("contactController")->rowCount(), 4);
}

TEST_F(ResultPageTest, HelpSheetStepsAndLinkHover)
{
    // Opening the guide shows the dialog at step 0.
    page->help().clickGetLog();
    EXPECT_EQ(page->help().currentStep(), 0);
    EXPECT_TRUE(part<QDialog>("guidWindow")->isVisible());
    page->help().actNextClick();
    EXPECT_EQ(part<QLabel>("firstTiplab")->text(),
              QStringLiteral("Step2: Backup with iTunes to obtain the latest database file."));
    page->help().actNextClick();
    EXPECT_EQ(page->help().currentStep(), 2);
    EXPECT_EQ(part<QLabel>("firstTiplab")->text(), QStringLiteral("Strep3: Run Ostra and rescan."));
    // Next on the last step wraps to step 0, closes the dialog and puts back the first tip.
    page->help().actNextClick();
    EXPECT_EQ(page->help().currentStep(), 0);
    EXPECT_FALSE(part<QDialog>("guidWindow")->isVisible());
    EXPECT_EQ(part<QLabel>("firstTiplab")->text(), QStringLiteral("Step1: Reboot your iPhone or other i-device."));

    // Hover arrives as a notification carrying the button itself as a QObject. The link button is
    // underlined and gets a pointing hand.
    NotificationCenter::defaultCenter().post(QStringLiteral("PRbuttonMouseEntered"),
                                             QVariant::fromValue<QObject *>(part<PRButton>("facebookBtn")));
    EXPECT_TRUE(part<PRButton>("facebookBtn")->font().underline());
    EXPECT_EQ(part<PRButton>("facebookBtn")->cursor().shape(), Qt::PointingHandCursor);
    NotificationCenter::defaultCenter().post(QStringLiteral("PRbuttonMouseExited"),
                                             QVariant::fromValue<QObject *>(part<PRButton>("facebookBtn")));
    EXPECT_FALSE(part<PRButton>("facebookBtn")->font().underline());
    // photoBtn is not one of the hover-styled buttons here: its font must come out unchanged.
    const QFont before = part<PRButton>("photoBtn")->font();
    NotificationCenter::defaultCenter().post(QStringLiteral("PRbuttonMouseEntered"),
                                             QVariant::fromValue<QObject *>(part<PRButton>("photoBtn")));
    EXPECT_EQ(part<PRButton>("photoBtn")->font(), before);

    // The feedback dialog opens with its prompt text, and "don't send" closes it.
    page->help().clickFeedBack();
    EXPECT_TRUE(part<QDialog>("feedbackWindow")->isVisible());
    EXPECT_EQ(part<PRFeedBackView>("feedbackTextView")->toPlainText(),
              QStringLiteral("Provide any suggestions or problems to us."));
    page->help().ClickDontSendFeedBack();
    EXPECT_FALSE(part<QDialog>("feedbackWindow")->isVisible());
}

} // namespace

// The header and the bottom bar at the page's smallest size and at its size
// in the window after a scan: nothing lies over anything, no button's text is
// cut, and what must give way is cut with "…" and shows whole as a tooltip.
TEST_F(ResultPageTest, BarsLayOutCleanlyAtTheSmallestSize)
{
    // Fills the bars with the widest texts they hold after a scan, so the layout is checked under
    // the worst content.
    page->categories().actContact();
    part<QCheckBox>("checkBtn")->show();
    part<QLabel>("selecteFilelab")->setText(QStringLiteral("You select 21 files in the recovery results."));
    part<QLabel>("selecteFilelab")->show();
    part<QPushButton>("getLogBtn")->setText(QStringLiteral("Have not find deleted files?"));
    // Each info label gets a "%1" template filled with a sample value.
    setPreviewLabel(part<QLabel>("backupSerialInfolab"), QStringLiteral("%1"), QStringLiteral("F2LXK0AAHG7F"));
    setPreviewLabel(part<QLabel>("deviceTypeInfolab"), QStringLiteral("%1"), QStringLiteral("iPhone"));
    setPreviewLabel(part<QLabel>("iOSTypeInfolab"), QStringLiteral("%1"), QStringLiteral("14.2"));
    setPreviewLabel(part<QLabel>("backupDateInfolab"), QStringLiteral("%1"), QStringLiteral("2021-06-14 10:00"));
    setPreviewLabel(part<QLabel>("backupNameInfolab"), QStringLiteral("%1"), QStringLiteral("Anna's iPhone"));
    // Resizes, flushes pending layout requests, forces the top layout to apply and drains events,
    // so the geometry is final before it is measured.
    const auto settle = [this](const QSize &size) {
        page->resize(size);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page->layout()->activate();
        QCoreApplication::processEvents();
    };
    // The bottom bar's widgets, all checked against the bottomImg strip that holds them.
    const QList<QWidget *> bottom = {
        part<QWidget>("selectAllBtn"), part<QWidget>("checkBtn"),   part<QWidget>("selecteFilelab"),
        part<QWidget>("exportBtn"),    part<QWidget>("saveBtn"),    part<QWidget>("getLogImageView"),
        part<QWidget>("facebookBtn"),  part<QWidget>("twitterBtn"), part<QWidget>("feedBackBtn")};
    const QList<QWidget *> header = {part<QWidget>("backupNameInfolab"), part<QWidget>("backupSerialInfolab"),
                                     part<QWidget>("deviceTypeInfolab"), part<QWidget>("iOSTypeInfolab"),
                                     part<QWidget>("backupDateInfolab"), part<QWidget>("backupPopBtn"),
                                     part<QWidget>("searchlab"),         part<QWidget>("homeBtn")};
    // Three checks in one place: the bottom bar inside bottomImg, the header inside GroundView,
    // and the log button inside its own image view.
    const auto expectClean = [&] {
        LayoutChecks::expectClean(part<QLabel>("bottomImg"), bottom);
        LayoutChecks::expectClean(part<QLabel>("GroundView"), header);
        LayoutChecks::expectClean(part<QLabel>("getLogImageView"), {part<QPushButton>("getLogBtn")});
    };

    // The page's room in a window of 1142 x 700 beside the window's sidebar:
    // the selection reads whole there.
    settle(QSize(942, 614));
    {
        SCOPED_TRACE("after a scan");
        expectClean();
        // Both labels are cast to PRElidedLabel to ask whether their text was cut at this size.
        EXPECT_FALSE(static_cast<PRElidedLabel *>(part<QLabel>("selecteFilelab"))->isElided());
        EXPECT_FALSE(static_cast<PRElidedLabel *>(part<QLabel>("backupNameInfolab"))->isElided());
    }

    // The page's smallest size must fit the 942-pixel room, and the page must accept exactly that
    // size.
    const QSize smallest = page->minimumSizeHint();
    EXPECT_LE(smallest.width(), 942);
    settle(smallest);
    EXPECT_EQ(page->size(), smallest);
    {
        SCOPED_TRACE("smallest");
        expectClean();
    }

    // A device name as long as its writer likes neither widens the page nor
    // pushes the controls aside: it is cut, and whole in its tooltip.
    const QString longName = QStringLiteral("Anna's iPhone ").repeated(40);
    // Fourteen characters repeated 40 times gives a 560-character name.
    setPreviewLabel(part<QLabel>("backupNameInfolab"), QStringLiteral("%1"), longName);
    // The long name leaves the minimum size untouched, so the label does not ask for its text's
    // width.
    EXPECT_EQ(page->minimumSizeHint(), smallest);
    settle(QSize(942, 614));
    // At the normal size the long name is cut, and both sizes must still lay out with nothing
    // overlapping.
    EXPECT_TRUE(static_cast<PRElidedLabel *>(part<QLabel>("backupNameInfolab"))->isElided());
    expectClean();
    settle(smallest);
    expectClean();
}
