// The browser's actions on a phone whose own user changes its files while
// this computer asks a question or copies, and on a phone that stops
// answering: through libimobiledevice and the stand-in iPhone, and on the
// simulated phone. Only what the user agreed to is done, and the report says
// what the phone did and why the rest was not.

#include "tests/device/shared/phonerig.h"

#include "filebrowser/prbrowseractions.h"
#include "tests/support/devicejobtesting.h"

#include <QDirIterator>

using rig::Backend;
using Change = standin::StandIn::FileChange;
using IfTaken = PRBrowserActions::IfTaken;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class PhoneChanges : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        m_rig = std::make_unique<rig::PhoneRig>(GetParam());
        ASSERT_TRUE(m_rig->install());
        m_subscription = std::make_unique<rig::Subscription>(m_events);
        ASSERT_TRUE(m_subscription->ok());
        m_phoneFolder = m_work.filePath(QStringLiteral("phone"));
        ASSERT_TRUE(m_rig->plug(m_scenario.path(), m_phoneFolder));
        const auto id = m_events.waitForArrival(1);
        ASSERT_TRUE(id);
        m_device = PRBrowserDevice(*id);
        m_device.udid = testsupport::runJob(*id, [](devjobs::JobControl &job) { return job.udid(); });
    }
    void TearDown() override
    {
        EXPECT_TRUE(devjobs::JobRegistry::instance().waitForIdle(std::chrono::milliseconds(testsupport::kEventWaitMs)));
        m_subscription.reset();
        m_rig.reset();
    }

    // A path of the media area in the phone's private copy.
    QString onPhone(const QString &relative) const { return m_phoneFolder + QStringLiteral("/media/") + relative; }
    // What the phone's own user does to a file of its media area, between
    // two calls of this computer.
    bool change(const QString &relative, Change how, const QString &to = {})
    {
        if (GetParam() == Backend::StandIn)
            return m_rig->standIn().changeFile(m_rig->standInPhone(), QStringLiteral("media/") + relative, how,
                                               QStringLiteral("media/%1").arg(to).toUtf8());
        // The simulated phone reads its private copy afresh at every call.
        const QString path = onPhone(relative);
        switch (how) {
        case Change::Rename: return QFile::rename(path, onPhone(to));
        case Change::IntoEmptyFolder: return QFile::remove(path) && QDir().mkdir(path);
        default: return false;
        }
    }
    simtest::Scenario m_scenario;
    QTemporaryDir m_work;
    QTemporaryDir m_local;
    QString m_phoneFolder;
    PRBrowserDevice m_device;
    rig::PhoneEvents m_events;
    std::unique_ptr<rig::PhoneRig> m_rig;
    std::unique_ptr<rig::Subscription> m_subscription;
};

INSTANTIATE_TEST_SUITE_P(Backends, PhoneChanges, ::testing::Values(Backend::Simulated, Backend::StandIn),
                         [](const auto &info) {
                             return std::string(info.param == Backend::Simulated ? "Simulated" : "StandIn");
                         });

TEST_P(PhoneChanges, AReplaceWritesOnlyTheFileTheQuestionNamed)
{
    ASSERT_TRUE(simtest::writeBytes(onPhone(QStringLiteral("Notes/Note 1.txt")), "the phone's"));
    const QString mine = m_local.filePath(QStringLiteral("Note 1.txt"));
    ASSERT_TRUE(simtest::writeBytes(mine, "this computer's"));
    const QString folder = QStringLiteral("/Notes");

    const PRBrowserReport asked = PRBrowserActions::upload(m_device, {}, folder, mine, IfTaken::Ask);
    ASSERT_TRUE(asked.ok) << qPrintable(asked.message);
    ASSERT_EQ(asked.existingName, QStringLiteral("Note 1.txt"));

    // While the question is up the file goes, and its case twin comes.
    ASSERT_TRUE(change(QStringLiteral("Notes/Note 1.txt"), Change::Rename, QStringLiteral("Notes/NOTE 1.TXT")));
    const PRBrowserReport twin =
        PRBrowserActions::upload(m_device, {}, folder, mine, IfTaken::Replace, nullptr, asked.existingName);
    EXPECT_FALSE(twin.ok);
    EXPECT_EQ(twin.done, 0);
    EXPECT_TRUE(twin.message.contains(QStringLiteral("\"NOTE 1.TXT\""))) << qPrintable(twin.message);
    EXPECT_EQ(bytesOf(onPhone(QStringLiteral("Notes/NOTE 1.TXT"))), QByteArray("the phone's"));
    EXPECT_FALSE(QFileInfo::exists(onPhone(QStringLiteral("Notes/Note 1.txt"))));
    // A replace no question named replaces nothing.
    EXPECT_FALSE(PRBrowserActions::upload(m_device, {}, folder, mine, IfTaken::Replace).ok);

    // Asked again, about the twin: that one, and only that one, is replaced.
    const PRBrowserReport again = PRBrowserActions::upload(m_device, {}, folder, mine, IfTaken::Ask);
    ASSERT_EQ(again.existingName, QStringLiteral("NOTE 1.TXT"));
    const PRBrowserReport replaced =
        PRBrowserActions::upload(m_device, {}, folder, mine, IfTaken::Replace, nullptr, again.existingName);
    EXPECT_TRUE(replaced.ok) << qPrintable(replaced.message);
    EXPECT_EQ(replaced.writtenPath, QStringLiteral("/Notes/NOTE 1.TXT"));
    EXPECT_EQ(bytesOf(onPhone(QStringLiteral("Notes/NOTE 1.TXT"))), QByteArray("this computer's"));

    // The file named became a folder while the question was up: it stays.
    ASSERT_TRUE(change(QStringLiteral("Notes/NOTE 1.TXT"), Change::IntoEmptyFolder));
    const PRBrowserReport folderNow =
        PRBrowserActions::upload(m_device, {}, folder, mine, IfTaken::Replace, nullptr, again.existingName);
    EXPECT_FALSE(folderNow.ok);
    EXPECT_TRUE(folderNow.message.contains(QStringLiteral("changed"))) << qPrintable(folderNow.message);
    EXPECT_TRUE(QFileInfo(onPhone(QStringLiteral("Notes/NOTE 1.TXT"))).isDir());
}

TEST_P(PhoneChanges, ADeleteSkipsWhatChangedKindAndCountsOnlyWhatThePhoneRemoved)
{
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    PRBrowserActions::Rows rows;
    for (const QString &name : names) {
        ASSERT_TRUE(simtest::writeBytes(onPhone(QStringLiteral("Old/") + name), name.toUtf8()));
        rows.append({QStringLiteral("/Old/") + name, true});
    }
    // While the delete question is up, one file becomes an empty folder
    // (which the phone would remove as readily) and one goes.
    ASSERT_TRUE(change(QStringLiteral("Old/b.txt"), Change::IntoEmptyFolder));
    ASSERT_TRUE(QFile::remove(onPhone(QStringLiteral("Old/c.txt"))));

    const PRBrowserReport report = testsupport::runJob(
        m_device.deviceId, [&](devjobs::JobControl &job) { return PRBrowserActions::remove(m_device, rows, job); });
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(report.donePaths, QStringList{QStringLiteral("/Old/a.txt")});
    EXPECT_FALSE(QFileInfo::exists(onPhone(QStringLiteral("Old/a.txt"))));
    EXPECT_TRUE(QFileInfo(onPhone(QStringLiteral("Old/b.txt"))).isDir());
    EXPECT_TRUE(report.message.contains(QStringLiteral("1 of 3 files were deleted"))) << qPrintable(report.message);
    EXPECT_TRUE(report.message.contains(QStringLiteral("/Old/b.txt: now a folder"))) << qPrintable(report.message);
    EXPECT_TRUE(report.message.contains(QStringLiteral("/Old/c.txt: no longer on the iPhone")))
        << qPrintable(report.message);
}

TEST_P(PhoneChanges, AFolderCopySaysWhatThePhoneRefusedApartFromWhatWentMissing)
{
    // The phone's file service refuses paths of more than 256 names: the
    // folder is there, the phone will not read below that depth.
    const QString chain = QStringLiteral("Deep") + QStringLiteral("/d").repeated(260);
    ASSERT_TRUE(simtest::writeBytes(onPhone(chain + QStringLiteral("/bottom.txt")), "deep"));
    ASSERT_TRUE(simtest::writeBytes(onPhone(QStringLiteral("Deep/top.txt")), "top"));
    QTemporaryDir out;
    const PRBrowserReport report = PRBrowserActions::mirror(
        m_device, {{QStringLiteral("/Deep"), false}, {QStringLiteral("/Gone"), false}}, out.path());
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(bytesOf(out.filePath(QStringLiteral("Deep/top.txt"))), QByteArray("top"));
    const QString refused = QStringLiteral("/") + chain.section(QLatin1Char('/'), 0, 256)
                            + QStringLiteral(": the iPhone refused to read it (invalid argument)");
    EXPECT_TRUE(report.message.contains(refused)) << qPrintable(report.message);
    EXPECT_TRUE(report.message.contains(QStringLiteral("/Gone: no longer on the iPhone"))) << qPrintable(report.message);
    EXPECT_EQ(report.message.count(QStringLiteral("no longer on the iPhone")), 1) << qPrintable(report.message);
}

// A phone whose file service takes requests and never answers, through the
// real backend: each call ends at the backend's bound.
class SilentFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_rig.install());
        m_rig.imobiledevice()->setCallTimeout(std::chrono::seconds(6));
        m_subscription = std::make_unique<rig::Subscription>(m_events);
        ASSERT_TRUE(m_subscription->ok());
    }
    void TearDown() override { m_subscription.reset(); }

    simtest::Scenario m_scenario;
    QTemporaryDir m_work;
    rig::PhoneRig m_rig{Backend::StandIn};
    rig::PhoneEvents m_events;
    std::unique_ptr<rig::Subscription> m_subscription;
};

TEST_F(SilentFiles, ThePagesSayThePhoneStoppedAnsweringNotThatItLeft)
{
    standin::PhoneOptions options;
    options.alreadyPaired = true;
    options.workFolder = m_work.filePath(QStringLiteral("phone"));
    options.serviceOptions.insert(QStringLiteral("SilentServices"), QStringList{QStringLiteral("com.apple.afc")});
    ASSERT_NE(m_rig.standIn().plug(m_scenario.path(), options), 0u);
    const auto id = m_events.waitForArrival(1);
    ASSERT_TRUE(id);
    const PRBrowserDevice device(*id);

    const PRBrowserWalk::Report walked = PRBrowserWalk::walk(device, {}, {});
    EXPECT_FALSE(walked.finished);
    EXPECT_FALSE(walked.phoneGone());
    EXPECT_TRUE(walked.message.contains(QStringLiteral("stopped answering"))) << qPrintable(walked.message);

    QTemporaryDir out;
    const PRBrowserReport copied = PRBrowserActions::copyFiles(device, {{QStringLiteral("/Photo.jpg"), true}}, out.path());
    EXPECT_FALSE(copied.ok);
    EXPECT_FALSE(copied.phoneGone());
    EXPECT_TRUE(copied.message.contains(QStringLiteral("stopped answering"))) << qPrintable(copied.message);
    EXPECT_FALSE(copied.message.contains(QStringLiteral("disconnected"))) << qPrintable(copied.message);
    // Still plugged in and still listed.
    EXPECT_TRUE(DeviceManager::instance().findDevice(*id));
}

} // namespace
