/*
 * Tests the ostra-scan tool end to end and the in-process scanner behind it. Sample backups are
 * generated into temporary folders, the tool runs as a child process, and each stdout line is
 * parsed as a JSON object whose "note" names the record kind. Those records are checked against
 * the generator's own entries. Other tests cover summary mode, exit codes, refusal of encrypted
 * backups and JsonRecordWriter's string escaping. The last test runs BackupScanner twice, once
 * with steps in turn and once side by side, and compares the two captured transcripts byte for
 * byte.
 */
#include "tests/support/qtprinters.h"

#include "backup/backupscanner.h"
#include "backup/scancontext.h"
#include "recovery/deletedrecordscanner.h"
#include "tools/samplegen/samplebackup.h"
#include "tools/scan/jsonrecordwriter.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>

namespace {

// One finished tool run. The raw stdout and stderr are kept alongside the parsed lines so failures
// can print them.
struct ToolRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray out, err;
};

// Gives the tool two minutes. Empty lines, including the one after a trailing newline, are
// skipped. A line that fails to parse fails the test but still adds an empty object, because a
// null QJsonDocument yields one.
ToolRun scanTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(OSTRA_BIN_DIR "/ostra-scan"), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    ToolRun run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        run.lines << doc.object();
    }
    return run;
}

// A failed write fails the test, but the backup is still returned so the caller can read its
// entries and report more.
std::unique_ptr<samplegen::SampleBackup> makeBackup(const QString &folder, const char *version,
                                                    samplegen::SampleBackupOptions::Index index, bool encrypted = false)
{
    samplegen::SampleBackupOptions options;
    options.outDir = folder;
    options.iosVersion = QString::fromLatin1(version);
    options.index = index;
    options.encrypted = encrypted;
    auto backup = std::make_unique<samplegen::SampleBackup>(options);
    backup->addStandardContent();
    EXPECT_TRUE(backup->write()) << backup->errorString().toStdString();
    return backup;
}

// Fingerprints each file under the folder, hidden ones included, as "path size mtime-in-ms".
// Sorting makes the list independent of iteration order, so two snapshots differ only when a file
// was added, removed, resized or touched.
QStringList folderState(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                   + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

} // namespace

// Each parameter pairs an iOS version string with the index layout the generator should write.
class ScanToolIndex : public ::testing::TestWithParam<std::tuple<const char *, samplegen::SampleBackupOptions::Index>>
{
};

TEST_P(ScanToolIndex, OneEntryPerIndexRowWithItsStoredPathAndTheMediaRecords)
{
    const auto [version, index] = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    const auto backup = makeBackup(folder, version, index);
    // The snapshot is taken right after writing, so any later change can only come from the scan.
    const QStringList before = folderState(folder);

    const ToolRun run = scanTool({folder});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    // The run must end with the ScanThreadFinish record; output cut off mid-scan fails here.
    EXPECT_EQ(run.lines.last().value(QStringLiteral("note")).toString(), QStringLiteral("ScanThreadFinish"));

    // The key takes the same domain-dash-path form the generator's entries are checked with below.
    // A repeated key keeps the last stored path.
    QMap<QString, QString> keyOf; // domain-path -> stored path
    QMap<QString, bool> media;    // stored path -> a movie or sound (bmov)
    int social = 0;
    for (const QJsonObject &line : run.lines) {
        const QString note = line.value(QStringLiteral("note")).toString();
        if (note == QLatin1String("FindBackUpDirFileInfo"))
            keyOf.insert(line.value(QStringLiteral("fileDomain")).toString() + QLatin1Char('-')
                             + line.value(QStringLiteral("filePath")).toString(),
                         line.value(QStringLiteral("fileKey")).toString());
        if (note == QLatin1String("ScanPhotoAndVideo")) {
            const QString path = line.value(QStringLiteral("filePath")).toString();
            EXPECT_FALSE(media.contains(path)) << "reported twice: " << path.toStdString();
            media.insert(path, line.value(QStringLiteral("bmov")).toInt() == 1);
        }
        // The comparison adds 1 for each scanFaceTwitterInfo record and 0 otherwise.
        social += note == QLatin1String("scanFaceTwitterInfo");
    }

    // What the scan should report, worked out from the generator's entries
    // with the rule written out here: a file of the camera roll, media, home
    // or a social app's domain whose extension names a picture, a movie or a
    // sound (the type lists count a 3D model as a picture, a 3GPP2 clip as
    // a movie, a RealAudio file as a sound). Every extension the sample
    // content uses is sorted by hand, so new content makes this test ask
    // which it is.
    static const QSet<QString> kDomains = {QStringLiteral("CameraRollDomain"), QStringLiteral("MediaDomain"),
                                           QStringLiteral("HomeDomain"),
                                           QStringLiteral("AppDomain-com.facebook.Facebook"),
                                           QStringLiteral("AppDomain-com.facebook.Messenger"),
                                           QStringLiteral("AppDomain-com.atebits.Tweetie2")};
    static const QSet<QString> kSocial = {QStringLiteral("AppDomain-com.facebook.Facebook"),
                                          QStringLiteral("AppDomain-com.facebook.Messenger"),
                                          QStringLiteral("AppDomain-com.atebits.Tweetie2")};
    static const QSet<QString> kPictures = {QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                                            QStringLiteral("GIF"), QStringLiteral("3DM")};
    static const QSet<QString> kMoviesAndSounds = {QStringLiteral("MOV"), QStringLiteral("MP4"),
                                                   QStringLiteral("M4A"), QStringLiteral("MP3"),
                                                   QStringLiteral("3G2"), QStringLiteral("RAM")};
    static const QSet<QString> kNeither = {QString(), QStringLiteral("PLIST"), QStringLiteral("SQLITE"),
                                          QStringLiteral("DB"), QStringLiteral("SQLITEDB"), QStringLiteral("JSON"),
                                          QStringLiteral("TXT"), QStringLiteral("STRINGS"),
                                          QStringLiteral("SQLITE-WAL"), QStringLiteral("SQLITE-SHM"),
                                          QStringLiteral("VCF"), QStringLiteral("IDX"), QStringLiteral("HTML"),
                                          QStringLiteral("STOREDATA")};
    QMap<QString, bool> expectedMedia;
    int expectedSocial = 0;
    int entries = 0;
    for (const auto &entry : backup->entries()) {
        ++entries;
        const QString key = entry.domain + QLatin1Char('-') + entry.relativePath;
        ASSERT_TRUE(keyOf.contains(key)) << key.toStdString();
        EXPECT_EQ(keyOf.value(key), entry.storedPath) << key.toStdString();
        if (!kDomains.contains(entry.domain) || entry.kind != samplegen::EntryKind::File)
            continue;
        // Takes the last path segment and uppercases the text after its final dot. For example,
        // "Media/DCIM/IMG_1.jpg" gives "JPG" and "x.sqlite-wal" gives "SQLITE-WAL". Requiring dot
        // > 0 means ".hidden" and names without a dot get an empty extension, which kNeither
        // lists.
        const QString name = entry.relativePath.section(QLatin1Char('/'), -1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? name.mid(dot + 1).toUpper() : QString();
        if (kPictures.contains(extension))
            expectedMedia.insert(entry.storedPath, false);
        else if (kMoviesAndSounds.contains(extension))
            expectedMedia.insert(entry.storedPath, true);
        else
            EXPECT_TRUE(kNeither.contains(extension)) << "sort this extension: " << key.toStdString();
        // Only files actually written to the stored path count as social records. Every social
        // domain is also in kDomains, so only File entries reach here.
        if (kSocial.contains(entry.domain) && entry.storedFileWritten)
            ++expectedSocial;
    }
    // Every entry's key was found above, so an equal count also means the tool reported no
    // domain-path beyond the generated ones.
    EXPECT_EQ(keyOf.size(), entries);
    EXPECT_EQ(media, expectedMedia);
    // These lower bounds keep the equalities from passing when both sides are empty.
    EXPECT_GT(media.size(), 5);
    EXPECT_EQ(social, expectedSocial);
    EXPECT_GT(social, 2);
    EXPECT_EQ(folderState(folder), before) << "the scan wrote into the backup folder";
}

// Four backup generations, each with the generator choosing the index layout.
INSTANTIATE_TEST_SUITE_P(
    Generations, ScanToolIndex,
    ::testing::Values(std::tuple{"5.1", samplegen::SampleBackupOptions::Index::Auto},
                      std::tuple{"8.4", samplegen::SampleBackupOptions::Index::Auto},
                      std::tuple{"10.3", samplegen::SampleBackupOptions::Index::Auto},
                      std::tuple{"14.2", samplegen::SampleBackupOptions::Index::Auto}));

TEST(ScanTool, SummaryRefusalsAndEncryptedBackups)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("b"));
    makeBackup(folder, "9.3", samplegen::SampleBackupOptions::Index::Auto);
    // In summary mode the tool prints a single JSON object that counts records by note name.
    ToolRun run = scanTool({QStringLiteral("--summary"), folder});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_EQ(run.lines.first().value(QStringLiteral("ScanThreadFinish")).toInt(), 1);
    EXPECT_GT(run.lines.first().value(QStringLiteral("FindBackUpDirFileInfo")).toInt(), 50);

    const QString locked = dir.filePath(QStringLiteral("locked"));
    // The last argument makes this backup encrypted.
    makeBackup(locked, "10.3", samplegen::SampleBackupOptions::Index::Auto, true);
    run = scanTool({locked});
    // An encrypted backup exits with 2, prints nothing on stdout and explains itself on stderr.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("Your iPhone private data has been encrypted by iTunes, please decrypt with iTunes."));

    // A missing folder and a missing argument both exit with 1.
    run = scanTool({dir.filePath(QStringLiteral("nowhere"))});
    EXPECT_EQ(run.exitCode, 1);
    run = scanTool({});
    EXPECT_EQ(run.exitCode, 1);
}

TEST(ScanToolJson, StringsAreEscapedAsJsonWantsAndPlainRunsKept)
{
    QByteArray out;
    JsonRecordWriter::appendString(out, QString::fromUtf8("a\"b\\c\nd\re\tf\x01g\x1fh \xc3\xa9\xe2\x80\xa8"));
    EXPECT_EQ(out, QByteArray("\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u001fh \xc3\xa9\xe2\x80\xa8\""));
    out.clear();
    // An empty QString still writes a pair of quotes, and each call appends to what the buffer
    // already holds.
    JsonRecordWriter::appendString(out, QString());
    JsonRecordWriter::appendString(out, QStringLiteral("plain"));
    EXPECT_EQ(out, QByteArray("\"\"\"plain\""));
}

namespace {

// Everything a scan tells: its notifications as the tool prints them and its
// log lines, in the order they came.
class ScanTranscript
{
public:
    // The static message handler reaches the instance through s_current, so only one transcript
    // can exist at a time. An empty name observes every notification, and each one becomes its
    // JsonRecordWriter line.
    explicit ScanTranscript(NotificationCenter &nc)
        : m_nc(nc)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&ScanTranscript::logLine);
        nc.addObserver(this, QString(), [this](const Notification &n) { add(JsonRecordWriter::line(n)); });
    }
    // The observer is removed before the previous handler comes back, so nothing is added once
    // teardown starts.
    ~ScanTranscript()
    {
        m_nc.removeObserver(this);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Returns a copy taken under the lock because notifications and log lines can come from worker
    // threads.
    QByteArray text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    // Severity and source context are dropped. Only the "log " prefix marks these lines apart from
    // notification lines.
    static void logLine(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_current->add("log " + message.toUtf8() + '\n');
    }
    void add(const QByteArray &line)
    {
        std::lock_guard lock(m_mutex);
        m_text += line;
    }

    static inline ScanTranscript *s_current = nullptr;
    NotificationCenter &m_nc;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QByteArray m_text;
};

// Each scan gets a fresh NotificationCenter, so the two runs share no observers. The transcript is
// built before the context and scanner, so it sees everything they post and outlives them.
QByteArray scanTranscript(const QString &folder, const QString &version, bool sideBySide)
{
    NotificationCenter nc;
    ScanTranscript transcript(nc);
    ScanContext context(nc);
    context.IOSVersionIOS6(version);
    BackupScanner scanner(nc);
    scanner.setStepsInParallel(sideBySide);
    // The deleted-record steps are set explicitly so the transcript includes ScanDelMessageInfo
    // records.
    scanner.setDeletedRecordSteps(DeletedRecordScanner::steps());
    scanner.ScanIOSBackUpFilehand(context, folder);
    return transcript.text();
}

} // namespace

// The steps run on workers and are posted from buffers: what observers and
// the log see must be what the steps run in turn on the scan thread give,
// for every layout of index and databases, with indexes long enough to be
// read in several runs.
TEST(ScanSteps, SideBySideTheyPostAndLogAsInTurn)
{
    // This is set if any version's transcript has a log line, since one layout alone may log
    // nothing.
    bool logged = false;
    for (const char *version : {"4.2", "8.4", "14.2"}) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("b"));
        samplegen::SampleBackupOptions options;
        options.outDir = folder;
        options.iosVersion = QString::fromLatin1(version);
        // With scale 40 the transcript is expected to hold over 4096 FindBackUpDirFileInfo
        // records. The deleted option makes the generator add the records ScanDelMessageInfo
        // reports.
        options.scale = 40;
        options.deleted = true;
        options.keepEntries = false;
        samplegen::SampleBackup backup(options);
        backup.addStandardContent();
        ASSERT_TRUE(backup.write()) << backup.errorString().toStdString();

        // The in-turn run is the reference output the side-by-side run must reproduce.
        const QByteArray inTurn = scanTranscript(folder, QString::fromLatin1(version), false);
        const QByteArray sideBySide = scanTranscript(folder, QString::fromLatin1(version), true);
        EXPECT_GT(inTurn.count("\"note\": \"FindBackUpDirFileInfo\""), 4096);
        EXPECT_TRUE(inTurn.contains("\"note\": \"ScanDelMessageInfo\""));
        logged = logged || inTurn.contains("\nlog ");
        // Equal sizes are asserted first, so the mismatch search below never reads past the end of
        // sideBySide.
        ASSERT_EQ(sideBySide.size(), inTurn.size());
        // On failure, reports the offset of the first differing byte.
        EXPECT_TRUE(sideBySide == inTurn) << "the first difference is at byte "
                                          << std::mismatch(inTurn.begin(), inTurn.end(), sideBySide.begin()).first
                                                 - inTurn.begin();
    }
    EXPECT_TRUE(logged) << "no step logged a missing database";
}
