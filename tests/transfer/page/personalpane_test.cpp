// The contacts, messages and notes panes of the transfer page over the
// simulated phone and its simulated backup: the lists, the previews (a
// contact card, conversations paged fifty at a time, a note) and the exports
// into Documents.

#include "tests/transfer/page/personalparts.h"
#include "tests/support/eventwait.h"
#include "tests/support/windowtesting.h"
#include "tests/transfer/transferfixture.h"

#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "widgets/prconversationview.h"
#include "widgets/recordmodels.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferpersonalpane.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace transfertest;

namespace {

// Drives the transfer page's contacts, messages and notes panes from a fixture that builds the
// page into a host widget and collects what the page reports: notices, revealed folders and backup
// alerts each land in a string list that the tests check afterwards. Most tests plug a simulated
// phone, ask the page for a kind, wait on its Load states with QTest::qWaitFor, and then read the
// panes' tables, labels and menus through the PersonalParts name lookups. The paging test skips
// the phone and hands a pane its lists directly. The fault test arms a backup failure and retries
// from the loadEnded signal.
constexpr int kWaitMs = testsupport::kEventWaitMs;
using Load = PRTansferViewController::Load;

// Joins the phone fixture with the name lookups. PersonalParts reaches `page` and `host` through a
// static_cast to this class, so those members must keep their names.
class PersonalPaneTest : public PhoneTest, public PersonalParts<PersonalPaneTest>
{
    // Lets PersonalParts read the protected `page` and `host` members.
    friend class PersonalParts<PersonalPaneTest>;

protected:
    // Builds the page only after the phone fixture is up. It sizes the host and puts the backup
    // root inside the temporary home. It also gives each of the three panes a Documents folder,
    // plus notice and reveal callbacks that append to the fixture's lists.
    void SetUp() override
    {
        PhoneTest::SetUp();
        page = std::make_unique<PRTansferViewController>();
        page->showView(&host);
        host.resize(1100, 700);
        // The backup folder for a phone lands at backupRoot/<udid>, which the first test checks
        // for Manifest.plist.
        recordLoad().setBackupRoot(m_home.filePath(QStringLiteral("tmp/Backup")));
        for (PRTransferPersonalPane *pane :
             {paneNamed("contactPane"), paneNamed("messagePane"), paneNamed("notePane")}) {
            pane->setDocumentsFolder(m_home.filePath(QStringLiteral("Documents")));
            pane->setNotice([this](const PhoneNotice &notice) { notices.append(notice.text); });
            pane->setReveal([this](const QString &folder) { revealed.append(folder); });
        }
        // The lambda has no context object, so the connection is kept here and cut by hand in
        // TearDown.
        connect = QObject::connect(page.get(), &PRTansferViewController::backupAlert,
                                   [this](const QString &text, const QString &) { alerts.append(text); });
    }
    // Undoes SetUp in reverse order: the alert connection, then the page, then the phone fixture.
    void TearDown() override
    {
        QObject::disconnect(connect);
        page.reset();
        PhoneTest::TearDown();
    }

    // The page's parts by their names.

    int plugPhone(amd::DeviceHandle *handle = nullptr)
    {
        // Passes the optional handle pointer through so that the caller can later set faults on
        // that device, as the fault test does.
        const int phone = plug(scenario(), handle);
        PRiDeviceNode node;
        node.udidNumber = devicegen::kUniqueDeviceId;
        node.iOSVersion = QStringLiteral("16.7.2");
        node.deviceName = devicegen::kDeviceName;
        // The page needs a current device node before its show calls can work for this phone; the
        // id and name are the generated device's.
        page->setCurrentIDevicenode(node);
        // This id is what the page's show and deviceRemoved calls take.
        return phone;
    }

    // Builds one conversation with a fixed name and address and `messages` messages numbered from
    // 1. Even indexes are Received and odd ones are Send, so 3 gives Received, Send, Received.
    static std::shared_ptr<PRMessageTreeNode> conversation(int messages)
    {
        auto node = std::make_shared<PRMessageTreeNode>();
        node->setMessageTreeNodeName(QStringLiteral("Ada"));
        node->setMessageTreeNodeAdress(QStringLiteral("+15550100"));
        for (int i = 0; i < messages; ++i) {
            auto m = std::make_shared<PRMessageNode>();
            m->setMessageContent(QStringLiteral("Message %1").arg(i + 1));
            m->setMessageType(i % 2 ? QStringLiteral("Send") : QStringLiteral("Received"));
            m->setMessagePhone(QStringLiteral("+15550100"));
            node->messages().append(m);
        }
        return node;
    }

    // The widget the page's view is built into; `part` looks up the per-kind views (contactView,
    // ...) under it.
    QWidget host;
    // The temporary home that holds Documents and tmp/Backup.
    QTemporaryDir m_home;
    std::unique_ptr<PRTansferViewController> page;
    // Filled by the panes' notice callbacks; tests expect it empty on success.
    QStringList notices;
    // The folders the panes asked to reveal, in order.
    QStringList revealed;
    // The text of each backupAlert the page emitted.
    QStringList alerts;
    // Kept so that TearDown can disconnect the alert lambda.
    QMetaObject::Connection connect;
};

TEST_F(PersonalPaneTest, ThePanesFillFromOneBackupAndPreviewTheirRows)
{
    // Before any phone is plugged, each pane shows its no-phone label.
    for (PRTransferPersonalPane *pane : {paneNamed("contactPane"), paneNamed("messagePane"), paneNamed("notePane")})
        EXPECT_FALSE(part<QLabel>(pane, "noPhoneLab")->isHidden());
    const int phone = plugPhone();
    QSignalSpy ended(page.get(), &PRTansferViewController::loadEnded);
    // Notes and messages are requested, but contacts never are; the contact load finishing later
    // shows that it rides on the message load.
    page->showNoteView();
    page->showNote(phone);
    page->showMessageView();
    page->showMessage(phone);
    // The message load counts as started as soon as it is asked for, before any event is
    // processed.
    EXPECT_TRUE(page->isLoadStarted(Load::Message));
    // On timeout the collected alerts are printed to explain why.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Message) && page->isLoadFinished(Load::Note); },
                                kWaitMs))
        << qPrintable(alerts.join(';'));
    // The contacts came with the messages: the pane is filled and done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Contact); }, kWaitMs));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_GT(rows(paneNamed("contactPane"))->rowCount(), 0);
    EXPECT_GT(rows(paneNamed("messagePane"))->rowCount(), 0);
    EXPECT_GT(rows(paneNamed("notePane"))->rowCount(), 0);
    // The first row is selected by the finish step, without a preview.
    EXPECT_EQ(table(paneNamed("messagePane"))->selectionModel()->selectedRows().size(), 1);
    // No bubbles yet: the finish step's selection does not build a conversation preview.
    EXPECT_TRUE(part<PRConversationView>(paneNamed("messagePane"), "messageTreeScrollView")->chatViews().isEmpty());

    // A contact's card: empty values hide their labels.
    PRTransferPersonalPane *contacts = paneNamed("contactPane");
    // Looks for a contact with both a name and a phone, so that the name check and the "Phone: "
    // label check both apply.
    int row = -1;
    for (int i = 0; i < rows(contacts)->rowCount() && row < 0; ++i) {
        const auto c = std::dynamic_pointer_cast<PRContactNode>(rows(contacts)->nodeAt(i));
        if (c && !c->contactName().isEmpty() && !c->contactPhone().isEmpty())
            row = i;
    }
    ASSERT_GE(row, 0);
    // Clearing first makes selectRow a real selection change, even when the row was already
    // selected, so the preview is rebuilt.
    table(contacts)->clearSelection();
    table(contacts)->selectRow(row);
    const auto contact = std::dynamic_pointer_cast<PRContactNode>(rows(contacts)->nodeAt(row));
    EXPECT_EQ(part<QLabel>(contacts, "contactNamelab")->text(), contact->contactName());
    EXPECT_EQ(part<QLabel>(contacts, "contactPhonelab")->text(), QStringLiteral("Phone: ") + contact->contactPhone());
    EXPECT_FALSE(part<QLabel>(contacts, "contactPhonelab")->isHidden());
    // The email label is hidden exactly when the contact has no email.
    EXPECT_EQ(part<QLabel>(contacts, "contactEmaillab")->isHidden(), contact->contactEmail().isEmpty());

    // A conversation as bubbles; a note's text.
    PRTransferPersonalPane *messages = paneNamed("messagePane");
    // Row 0 is already selected by the finish step; without this clear, selectRow(0) would change
    // nothing and no bubbles would be built.
    table(messages)->clearSelection();
    table(messages)->selectRow(0);
    EXPECT_FALSE(part<PRConversationView>(messages, "messageTreeScrollView")->chatViews().isEmpty());
    PRTransferPersonalPane *notes = paneNamed("notePane");
    table(notes)->clearSelection();
    table(notes)->selectRow(0);
    const auto note = std::dynamic_pointer_cast<PRNoteNode>(rows(notes)->nodeAt(0));
    EXPECT_EQ(part<QLabel>(notes, "noteContentlab")->text(), note->noteContent());
    // A note without a picture shows none, not the picture of the note before.
    int pictured = -1, bare = -1;
    for (int i = 0; i < rows(notes)->rowCount(); ++i) {
        const auto n = std::dynamic_pointer_cast<PRNoteNode>(rows(notes)->nodeAt(i));
        (n->noteAttachPath().isEmpty() ? bare : pictured) = i;
    }
    ASSERT_GE(pictured, 0);
    ASSERT_GE(bare, 0);
    // The pictured note goes first, so a pixmap left over from it would show on the bare note.
    table(notes)->selectRow(pictured);
    ASSERT_FALSE(part<QLabel>(notes, "noteImageView")->pixmap().isNull());
    table(notes)->selectRow(bare);
    EXPECT_TRUE(part<QLabel>(notes, "noteImageView")->pixmap().isNull());

    // With rows selected, the contact and message menus keep their items
    // off; the note menu's follow its actions.
    for (PRTransferPersonalPane *pane : {contacts, messages, notes}) {
        // The menu is never popped up, so aboutToShow is emitted by hand; the item states are
        // checked after this refresh.
        Q_EMIT menuOf(pane)->aboutToShow();
        for (QAction *a : menuOf(pane)->actions())
            EXPECT_EQ(a->isEnabled(), pane == notes) << qPrintable(a->text());
        EXPECT_TRUE(part<QLabel>(pane, "noPhoneLab")->isHidden());
    }

    // One backup served the three kinds.
    EXPECT_TRUE(QFileInfo::exists(recordLoad().backupRoot() + '/' + devicegen::kUniqueDeviceId + "/Manifest.plist"));
    // The loader reports that it worked from a backup.
    EXPECT_TRUE(recordLoad().bBackup());

    // The phone leaves: its lists go with it.
    page->deviceRemoved(phone);
    EXPECT_EQ(rows(paneNamed("contactPane"))->rowCount(), 0);
    EXPECT_EQ(rows(paneNamed("messagePane"))->rowCount(), 0);
    // After removal the note kind no longer counts as loaded, so choosing it again starts a new
    // load.
    EXPECT_FALSE(page->isLoadFinished(Load::Note));
    EXPECT_FALSE(part<QLabel>(paneNamed("notePane"), "noPhoneLab")->isHidden());
}

TEST_F(PersonalPaneTest, ConversationsArePagedFiftyAtATime)
{
    PRTransferPersonalPane *pane = paneNamed("messagePane");
    PRTransferRecordLoad::Lists lists;
    // Three conversations sit on either side of the fifty-message page. With 49, all show and
    // there is no More button. With 50, fifty show and a button appears, but clicking it adds
    // none. With 51, fifty show and the click brings the count to 51.
    lists.messageTreeArray = {conversation(49), conversation(50), conversation(51)};
    pane->setContent(lists);
    PRConversationView *view = part<PRConversationView>(pane, "messageTreeScrollView");
    // Clears before selecting, so a repeated row still rebuilds the preview.
    auto show = [&](int row) {
        table(pane)->clearSelection();
        table(pane)->selectRow(row);
    };
    show(0);
    EXPECT_EQ(view->chatViews().size(), 49);
    EXPECT_EQ(view->moreButton(), nullptr);
    show(1);
    EXPECT_EQ(view->chatViews().size(), 50);
    // Asserted rather than expected, because clicking through a null button would crash.
    ASSERT_NE(view->moreButton(), nullptr);
    view->moreButton()->click();
    EXPECT_EQ(view->chatViews().size(), 50);
    EXPECT_EQ(view->moreButton(), nullptr);
    show(2);
    EXPECT_EQ(view->chatViews().size(), 50);
    ASSERT_NE(view->moreButton(), nullptr);
    view->moreButton()->click();
    EXPECT_EQ(view->chatViews().size(), 51);
    EXPECT_EQ(view->moreButton(), nullptr);
}

TEST_F(PersonalPaneTest, ExportsLandInTheirDocumentsFolders)
{
    const int phone = plugPhone();
    // Contacts and notes are requested directly here, without the message load.
    page->showContact(phone);
    page->showNote(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Contact) && page->isLoadFinished(Load::Note); },
                                kWaitMs));
    const QString documents = m_home.filePath(QStringLiteral("Documents"));
    QSignalSpy contactsEnded(paneNamed("contactPane"), &PRTransferPersonalPane::exportEnded);
    part<QAction>(paneNamed("contactPane"), "exportAllAction")->trigger();
    // The pane is busy as soon as the action fires, before the export ends.
    EXPECT_TRUE(paneNamed("contactPane")->isBusy());
    // The signal may already have fired while the action ran, so the recorded count is checked
    // before any wait.
    ASSERT_TRUE(contactsEnded.size() == 1 || contactsEnded.wait(kWaitMs));
    // One file in Documents/Contact for each contact row.
    const int vcards = int(QDir(documents + "/Contact").entryList(QDir::Files).size());
    EXPECT_EQ(vcards, rows(paneNamed("contactPane"))->rowCount());
    // Revealed exactly once, and only the contact folder.
    EXPECT_EQ(revealed, QStringList{documents + "/Contact"});

    QSignalSpy notesEnded(paneNamed("notePane"), &PRTransferPersonalPane::exportEnded);
    // The same note is exported twice in a row.
    table(paneNamed("notePane"))->selectRow(0);
    part<QAction>(paneNamed("notePane"), "exportSelectedAction")->trigger();
    ASSERT_TRUE(notesEnded.size() == 1 || notesEnded.wait(kWaitMs));
    part<QAction>(paneNamed("notePane"), "exportSelectedAction")->trigger();
    // The second end has its own count, so a signal already recorded by the first export does not
    // satisfy this wait.
    ASSERT_TRUE(notesEnded.size() == 2 || notesEnded.wait(kWaitMs));
    // Two exports, two files: the second never replaces the first.
    const QStringList texts = QDir(documents + "/Note").entryList({QStringLiteral("*.txt")}, QDir::Files);
    EXPECT_EQ(texts.size(), 2) << qPrintable(texts.join(';'));
    EXPECT_TRUE(notices.isEmpty()) << qPrintable(notices.join(';'));
}

TEST_F(PersonalPaneTest, AFailedBackupEndsTheSpinnerAndTheKindRetries)
{
    // Filled in by plug, so faults can be set on this device.
    amd::DeviceHandle handle = 0;
    const int phone = plugPhone(&handle);
    amd::SimulatedFaults faults;
    // Only the backup call fails, with the backend's I/O error code.
    faults.failingCalls.insert(QStringLiteral("backup"), amd::kBackendIoError);
    backend->setFaults(handle, faults);
    // Chosen again the moment its spinner stops, before the failed run's own
    // end has come back: the new run is not undone by it.
    bool startedAtEnd = true;
    bool finishedAtEnd = true;
    // Runs once, at the first loadEnded, which is the failed run's. It records the kind's state,
    // clears the faults and asks for contacts again at once.
    QObject::connect(
        page.get(), &PRTansferViewController::loadEnded, page.get(),
        [&](Load which) {
            startedAtEnd = page->isLoadStarted(which);
            finishedAtEnd = page->isLoadFinished(which);
            backend->setFaults(handle, {});
            page->showContact(phone);
        },
        Qt::SingleShotConnection);
    page->showContact(phone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isLoadFinished(Load::Contact); }, kWaitMs));
    // At the failed end the kind was neither started nor finished, so the spinner had stopped.
    EXPECT_FALSE(startedAtEnd);
    EXPECT_FALSE(finishedAtEnd);
    // Exactly one alert: the retried run added none.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), QStringLiteral("The phone could not be backed up."));
    // The retry, free of faults, filled the contact list.
    EXPECT_GT(rows(paneNamed("contactPane"))->rowCount(), 0);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so no window reaches a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    preferFFmpegBackend();
    QApplication app(argc, argv);
    // Both reveal strategies are replaced, for paths and for URLs, by lambdas that accept
    // everything, before any test runs.
    PRReveal::setStrategies({[](const QString &) { return true; }, [](const QUrl &) { return true; }});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
