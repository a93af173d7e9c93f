/*
 * Tests for the backup export writers: the PRExportPaths helpers that turn phone-side names into
 * single safe path pieces, check containment and pick unused names; the plain text records and
 * notes file from PRRtfController; the vCards and Base64 encoder of PRVCFController; and the
 * UTF-16 message pages of PRHtmlController. File tests work inside a QTemporaryDir and read
 * results back through the small helpers below. Expected outputs are compared byte for byte, so
 * any change to a label, separator, escape or line ending in the writers must be mirrored here.
 */
#include "tests/support/qtprinters.h"

#include "backup/export/prhtmlcontroller.h"
#include "backup/export/prrtfcontroller.h"
#include "backup/export/prvcfcontroller.h"
#include "backup/nodes/prbookmarknode.h"
#include "backup/nodes/prcalendernode.h"
#include "backup/nodes/prcallhistorynode.h"
#include "backup/nodes/prcontactnode.h"
#include "backup/nodes/prmessagenode.h"
#include "backup/nodes/prnotenode.h"
#include "filesafety/exportpaths.h"
#include "tests/backup/vcardreader.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace PRExportPaths;

namespace {

// Reads a whole file for comparison. A file that cannot be opened yields the marker "<missing>"
// rather than empty bytes, so a missing file never matches an expected empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Creates or truncates a file with the given bytes, used to occupy a name before testing how the
// name-picking helpers step around it.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists every entry of a folder, hidden and system ones included but without "." and "..", sorted
// by name so two listings can be compared to show that a failed write left nothing behind.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A single list kept across calls in a function-local static; the message handler below appends to
// it and the Base64 test clears it before use.
QStringList &criticalMessages()
{
    static QStringList messages;
    return messages;
}

// Message handler that records only critical messages and drops every other type, so the encoder's
// error report can be counted exactly.
void collectCritical(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg)
        criticalMessages().append(message);
}

// Builds a shared message node for the HTML tests. A null attachment means no attachment; any
// non-null path, even an empty one, marks the message as carrying an image at that path.
std::shared_ptr<PRMessageNode> message(const QString &name, const QString &date, const QString &type,
                                       const QString &content, const QString &attachment = QString())
{
    auto node = std::make_shared<PRMessageNode>();
    node->setMessageName(name);
    node->setMessageDate(date);
    node->setMessageType(type);
    node->setMessageContent(content);
    if (!attachment.isNull()) {
        node->setIsHasAttach(true);
        node->setAttachmentPath(attachment);
        node->setAttachType(QStringLiteral("Image"));
    }
    return node;
}

} // namespace

// safeComponent must always return one file name: separators and NUL become '_', control
// characters vanish, surrounding blanks are trimmed, and anything left empty or made only of dots
// falls back to the given name.
TEST(ExportWritersPaths, SafeComponentKeepsHostileNamesToOneName)
{
    const QString fb = QStringLiteral("unknown");
    // Both slashes become underscores, so "../../x" turns into the single harmless name ".._.._x"
    // instead of two parent steps.
    EXPECT_EQ(safeComponent(QStringLiteral("../../x"), fb), QStringLiteral(".._.._x"));
    EXPECT_EQ(safeComponent(QStringLiteral("a/b"), fb), QStringLiteral("a_b"));
    EXPECT_EQ(safeComponent(QStringLiteral("a\\b"), fb), QStringLiteral("a_b"));
    EXPECT_EQ(safeComponent(QString::fromUtf16(u"a\0b", 3), fb), QStringLiteral("a_b"));
    // Newline, tab and DEL are removed outright rather than replaced, so "Anna\nMaria" joins into
    // "AnnaMaria".
    EXPECT_EQ(safeComponent(QStringLiteral("Anna\nMaria\t\x7f"), fb), QStringLiteral("AnnaMaria"));
    EXPECT_EQ(safeComponent(QStringLiteral("  Anna  "), fb), QStringLiteral("Anna"));
    EXPECT_EQ(safeComponent(QStringLiteral("Zoë Smith.vcf"), fb), QStringLiteral("Zoë Smith.vcf"));
    // Null, empty, blank-only, "." and ".." inputs, and ".." wrapped in blanks, all collapse to
    // the fallback.
    for (const QString &empty : {QString(), QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."),
                                 QStringLiteral(" .. "), QStringLiteral("\n\r"), QStringLiteral("   ")})
        EXPECT_EQ(safeComponent(empty, fb), fb) << empty.toStdString();
    // Half of a surrogate pair has no UTF-8 form.
    EXPECT_EQ(safeComponent(QString(QChar(0xd83d)) + QStringLiteral("x"), fb), QStringLiteral("x"));
}

// Invisible direction and joiner characters are stripped so that a name cannot display differently
// from the characters it really contains.
TEST(ExportWritersPaths, FormatCharactersCannotDisguiseAName)
{
    const QString fb = QStringLiteral("fallback");
    // Shows as "fcv.exe.PDF" with the override kept.
    EXPECT_EQ(safeComponent(QStringLiteral("\u202eFDP.exe.vcf"), fb), QStringLiteral("FDP.exe.vcf"));
    // Zero-width characters, direction marks, embeddings and overrides, isolates, the byte-order
    // mark, the Arabic letter mark, the soft hyphen and the line and paragraph separators; each
    // must vanish from between 'a' and 'b'.
    const QString formats = QStringLiteral("\u200b\u200c\u200d\u200e\u200f\u202a\u202b\u202c\u202d\u202e"
                                           "\u2066\u2067\u2068\u2069\ufeff\u061c\u00ad\u2028\u2029");
    for (const QChar c : formats)
        EXPECT_EQ(safeComponent(QStringLiteral("a") + c + QStringLiteral("b"), fb), QStringLiteral("ab"))
            << int(c.unicode());
    // Outside the first plane too (a language tag); other characters of that plane stay.
    EXPECT_EQ(safeComponent(QString::fromUcs4(U"\U000E0001x\U0001F600"), fb), QString::fromUcs4(U"x\U0001F600"));
    // When a name is made only of format characters, nothing visible is left, so the fallback is
    // used.
    EXPECT_EQ(safeComponent(formats, fb), fb) << "nothing visible left";
    // The override is removed first, then the remaining ".." is treated as a dot-only name and
    // replaced by the fallback.
    EXPECT_EQ(safeComponent(QStringLiteral("\u202e.."), fb), fb);
    // Removal happens inside each segment, so the second segment becomes ".." and is dropped.
    EXPECT_EQ(safeRelativePath(QStringLiteral("Home\u202eDomain/\u2066../x"), fb), QStringLiteral("HomeDomain/x"));
    // withoutFormatCharacters only strips format characters; it keeps '/' and does not split or
    // clean path pieces.
    EXPECT_EQ(withoutFormatCharacters(QStringLiteral("Zo\u00eb\u202e/\u2067a")), QStringLiteral("Zo\u00eb/a"));
}

// safeComponent limits a name to 200 UTF-8 bytes, cutting only at character boundaries and
// trimming a blank that the cut leaves at the end.
TEST(ExportWritersPaths, SafeComponentCutsAt200BytesBetweenCharacters)
{
    const QString fb = QStringLiteral("fallback");
    // Plain ASCII: 300 characters cut to the first 200.
    EXPECT_EQ(safeComponent(QString(300, QLatin1Char('x')), fb), QString(200, QLatin1Char('x')));
    const QString emoji = QStringLiteral("\U0001F600");
    // 198 + 4 bytes would pass the limit: the emoji goes whole.
    const QString cut = safeComponent(QString(198, QLatin1Char('a')) + emoji + QStringLiteral("b"), fb);
    // 198 ASCII bytes plus a 4-byte emoji is 202 bytes, over the limit, so the emoji and
    // everything after it are dropped.
    EXPECT_EQ(cut, QString(198, QLatin1Char('a')));
    // 196 + 4 bytes fit exactly.
    const QString fits = safeComponent(QString(196, QLatin1Char('a')) + emoji + emoji, fb);
    // 196 + 4 = 200 bytes is within the limit, so the first emoji stays and only the second is
    // cut.
    EXPECT_EQ(fits, QString(196, QLatin1Char('a')) + emoji);
    EXPECT_EQ(fits.toUtf8().size(), 200);
    // 'é' takes 2 bytes in UTF-8; 199 + 2 = 201 exceeds 200, so it is dropped whole rather than
    // split.
    EXPECT_EQ(safeComponent(QString(199, QLatin1Char('a')) + QStringLiteral("é"), fb), QString(199, QLatin1Char('a')));
    // The cut lands on the blank after 199 'a', and that trailing blank is trimmed away.
    EXPECT_EQ(safeComponent(QString(199, QLatin1Char('a')) + QStringLiteral(" tail"), fb),
              QString(199, QLatin1Char('a')))
        << "no blank left at the end of the cut";
    // Euro signs take 3 bytes each: 66 of them are 198 bytes and a 67th would make 201, so the
    // result stops at 198 bytes.
    const QString emojis = safeComponent(QString(80, QChar(0x20ac)) /* 3 bytes each */ + emoji, fb);
    EXPECT_EQ(emojis.toUtf8().size(), 198);
    // Round-tripping through UTF-8 must give the same string, showing no character was split at
    // the cut.
    EXPECT_EQ(QString::fromUtf8(emojis.toUtf8()), emojis) << "valid UTF-8";
}

// safeRelativePath cleans each segment like safeComponent and drops "..", "." and empty segments
// instead of resolving them, so the result never climbs above its root.
TEST(ExportWritersPaths, SafeRelativePathStaysBelowItsRoot)
{
    const QString fb = QStringLiteral("file");
    EXPECT_EQ(safeRelativePath(QStringLiteral("../../etc/passwd"), fb), QStringLiteral("etc/passwd"));
    // Parent steps are discarded rather than applied: "HomeDomain/Library/../../../x" keeps both
    // leading folders and ends in "x".
    EXPECT_EQ(safeRelativePath(QStringLiteral("HomeDomain/Library/../../../x"), fb),
              QStringLiteral("HomeDomain/Library/x"));
    // A leading slash, doubled slashes, "." and a trailing slash leave no empty or dot segments.
    EXPECT_EQ(safeRelativePath(QStringLiteral("/abs//a/./b/"), fb), QStringLiteral("abs/a/b"));
    // Backslashes are not separators here; they become '_' inside one segment, so ".." never
    // stands alone.
    EXPECT_EQ(safeRelativePath(QStringLiteral("a\\..\\b"), fb), QStringLiteral("a_.._b"));
    EXPECT_EQ(safeRelativePath(QStringLiteral("a/ .. /b"), fb), QStringLiteral("a/b"));
    // A NUL-only segment becomes "_" and is kept, unlike a dot-only segment.
    EXPECT_EQ(safeRelativePath(QString::fromUtf16(u"a/\0/b", 5), fb), QStringLiteral("a/_/b"));
    // Paths that reduce to no segment at all return the fallback, so the caller always gets a
    // name.
    for (const QString &empty : {QString(), QStringLiteral(""), QStringLiteral("/"), QStringLiteral("../.."),
                                 QStringLiteral("./."), QStringLiteral("\n/..")})
        EXPECT_EQ(safeRelativePath(empty, fb), fb) << empty.toStdString();
    const QString longPiece = QString(500, QLatin1Char('z'));
    // The 200-byte limit applies per segment: the 500-character piece is cut to 200 while "d/"
    // stays.
    EXPECT_EQ(safeRelativePath(QStringLiteral("d/") + longPiece, fb), QStringLiteral("d/") + QString(200, QLatin1Char('z')));

    QTemporaryDir dir;
    // Each cleaned path, joined under a real folder, must pass isInside for that folder.
    for (const QString &hostile : {QStringLiteral("../../x"), QStringLiteral("a/../../../b"), QStringLiteral(".."),
                                   QStringLiteral("/etc/passwd"), QString::fromUtf16(u"..\0/..", 6)})
        EXPECT_TRUE(isInside(dir.path(), dir.filePath(safeRelativePath(hostile, fb)))) << hostile.toStdString();
}

// "..." is a valid name on a phone; a file system that drops trailing dots
// reads it as the folder itself. A cut name keeps its type.
TEST(ExportWritersPaths, DotsBecomePlainNamesAndCutNamesKeepTheirExtension)
{
    // Names of only dots and blanks, even with an override between them, become the fallback.
    const QString fb = QStringLiteral("file");
    for (const QString &dots : {QStringLiteral("..."), QStringLiteral(". ."), QStringLiteral(".\u202e..")})
        EXPECT_EQ(safeComponent(dots, fb), fb) << dots.toStdString();
    // Dots after other characters are kept; only all-dot names are replaced.
    EXPECT_EQ(safeComponent(QStringLiteral("a..."), fb), QStringLiteral("a..."));
    // Within a relative path, "..." is replaced by the fallback segment, whereas ".." is dropped.
    EXPECT_EQ(safeRelativePath(QStringLiteral("a/.../b"), fb), QStringLiteral("a/file/b"));
    // mirroredRelativePath also turns "..." into the fallback segment and drops the leading slash.
    EXPECT_EQ(mirroredRelativePath(QStringLiteral("/a/..."), fb), QStringLiteral("a/file"));
    // Here leading dots are stripped from segments (".b" to "b", "..c" to "c") while ".." and "."
    // vanish.
    EXPECT_EQ(mirroredRelativePath(QStringLiteral("/a/.b/..c/../."), fb), QStringLiteral("a/b/c"));

    // Shorthand for a run of one repeated character.
    const auto n = [](int count, char c) { return QString(count, QLatin1Char(c)); };
    // A cut name keeps its extension: 246 + 4 bytes is 250, so the stem is cut to 200 - 4 = 196
    // bytes and ".jpg" is re-attached.
    EXPECT_EQ(safeComponent(n(246, 'n') + QStringLiteral(".jpg"), fb), n(196, 'n') + QStringLiteral(".jpg"));
    // Cut between characters (3 bytes each), a blank at the cut dropped.
    EXPECT_EQ(safeComponent(QString(100, QChar(0x20ac)) + QStringLiteral(".heic"), fb),
              QString(65, QChar(0x20ac)) + QStringLiteral(".heic"));
    // Only the last suffix ".gz" counts as the extension (3 bytes), leaving 197 bytes of stem: 196
    // 'a' and a blank, and the blank is trimmed off.
    EXPECT_EQ(safeComponent(n(196, 'a') + QStringLiteral(" ") + n(60, 'c') + QStringLiteral(".tar.gz"), fb),
              n(196, 'a') + QStringLiteral(".gz"));
    // No extension: a long tail, a blank in it, a leading dot only.
    for (const QString &name : {QStringLiteral("a.") + n(300, 't'), n(250, 's') + QStringLiteral(". x"),
                                QStringLiteral(".") + n(250, 'h')})
        EXPECT_EQ(safeComponent(name, fb), name.left(200).trimmed());
}

// isInside resolves "..", symbolic links and the root's own links before comparing, and accepts
// targets that do not exist yet.
TEST(ExportWritersPaths, IsInsideFollowsSymlinksAndCleansPaths)
{
    QTemporaryDir base;
    const QString root = base.filePath(QStringLiteral("root"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(outside));

    // Missing path pieces below the root are still judged by where they would be.
    EXPECT_TRUE(isInside(root, root + QStringLiteral("/sub/new/file.txt"))) << "need not exist yet";
    EXPECT_TRUE(isInside(root, root));
    EXPECT_FALSE(isInside(root, root + QStringLiteral("/sub/../../outside/x")));
    // "rootx" begins with the root's text but is a sibling folder, so the comparison must go by
    // whole path pieces.
    EXPECT_FALSE(isInside(root, base.filePath(QStringLiteral("rootx/a")))) << "a name sharing the prefix";
    // An empty target or an empty root is never inside.
    EXPECT_FALSE(isInside(root, QString()));
    EXPECT_FALSE(isInside(QString(), root));

    // A link inside the root that points outside is judged by its destination, as is anything
    // below it.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/escape")));
    EXPECT_FALSE(isInside(root, root + QStringLiteral("/escape")));
    EXPECT_FALSE(isInside(root, root + QStringLiteral("/escape/new/file.txt")));
    // A link that stays within the root still counts as inside.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/alias")));
    EXPECT_TRUE(isInside(root, root + QStringLiteral("/alias/x")));
    // Where a dangling link leads cannot be told: not inside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/later"), root + QStringLiteral("/dangling")));
    EXPECT_FALSE(isInside(root, root + QStringLiteral("/dangling")));

    // The root itself reached through a link.
    ASSERT_TRUE(QFile::link(root, base.filePath(QStringLiteral("rootlink"))));
    // The root argument is itself a link; it is resolved first, so paths under the real folder
    // match.
    EXPECT_TRUE(isInside(base.filePath(QStringLiteral("rootlink")), root + QStringLiteral("/sub/a")));
}

// uniquePath returns the path unchanged while it is free, and otherwise inserts " 2", " 3" and so
// on before the first dot of the name, not the last.
TEST(ExportWritersPaths, UniquePathCountsAfterTheFirstDot)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mov.mov"));
    // Nothing exists yet, so the path comes back as given.
    EXPECT_EQ(uniquePath(clip), clip);
    put(clip, "1");
    EXPECT_EQ(uniquePath(clip), dir.filePath(QStringLiteral("clip 2.mov.mov")));
    put(dir.filePath(QStringLiteral("clip 2.mov.mov")), "2");
    // With "clip 2" taken as well, the counter moves on to 3 while both suffixes are kept.
    EXPECT_EQ(uniquePath(clip), dir.filePath(QStringLiteral("clip 3.mov.mov")));

    put(dir.filePath(QStringLiteral(".profile")), "");
    // A leading dot does not count as the first dot, so the counter goes to the end of ".profile"
    // and before ".json" in ".config.json".
    EXPECT_EQ(uniquePath(dir.filePath(QStringLiteral(".profile"))), dir.filePath(QStringLiteral(".profile 2")));
    put(dir.filePath(QStringLiteral(".config.json")), "");
    EXPECT_EQ(uniquePath(dir.filePath(QStringLiteral(".config.json"))), dir.filePath(QStringLiteral(".config 2.json")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Contact")));
    // Folders occupy a name just as files do.
    EXPECT_EQ(uniquePath(dir.filePath(QStringLiteral("Contact"))), dir.filePath(QStringLiteral("Contact 2")));
    // A dangling link is taken too: writing through it would land elsewhere.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("a.txt"))));
    EXPECT_EQ(uniquePath(dir.filePath(QStringLiteral("a.txt"))), dir.filePath(QStringLiteral("a 2.txt")));
}

// writeNewFile writes only to a name no entry holds yet, returning the path used or an empty
// string on failure.
TEST(ExportWritersPaths, WriteNewFileNeverReplacesAndFailsCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Anna.vcf"));
    // Each call picks a fresh name through the same counting as uniquePath; even empty content
    // creates its own file.
    EXPECT_EQ(writeNewFile(path, "first"), path);
    EXPECT_EQ(writeNewFile(path, "second"), dir.filePath(QStringLiteral("Anna 2.vcf")));
    EXPECT_EQ(writeNewFile(path, ""), dir.filePath(QStringLiteral("Anna 3.vcf")));
    // The first file keeps its contents after later writes to the same name.
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("Anna 2.vcf"))), "second");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("Anna 3.vcf"))), "");

    // A link planted at the name is neither followed nor replaced.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    // A link to a missing file occupies the name; the write goes to "Notes 2.txt" and the link's
    // destination is never created.
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("Notes.txt"))));
    EXPECT_EQ(writeNewFile(dir.filePath(QStringLiteral("Notes.txt")), "x"), dir.filePath(QStringLiteral("Notes 2.txt")));
    EXPECT_FALSE(QFile::exists(victim));

    // A folder that cannot hold files (its "parent" is a file): nothing written, nothing left.
    const QStringList before = entries(dir.path());
    // Writing below a regular file, into a missing folder, with a 300-byte name or to an empty
    // path all return an empty string.
    EXPECT_EQ(writeNewFile(path + QStringLiteral("/inner.txt"), "x"), QString());
    EXPECT_EQ(writeNewFile(dir.filePath(QStringLiteral("missing/inner.txt")), "x"), QString());
    EXPECT_EQ(writeNewFile(dir.filePath(QString(300, QLatin1Char('n'))), "x"), QString()) << "name too long";
    EXPECT_EQ(writeNewFile(QString(), "x"), QString());
    // The listing matches the one taken before these failures: no partial or temporary file was
    // left.
    EXPECT_EQ(entries(dir.path()), before);
}

// claimNewFile reserves a name at once by creating an empty file there; fillClaimedFile later
// writes that same file, while writeNewFile steps around the reserved name in the meantime.
TEST(ExportWritersPaths, AClaimedNameIsFilledLaterAndNeverTakenMeanwhile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Contacts.txt"));
    // The free name is taken unchanged and exists as an empty file right away.
    const QString claimed = claimNewFile(path);
    ASSERT_EQ(claimed, path);
    EXPECT_EQ(contents(path), "");
    // The reserved name counts as taken, so this write goes to "Contacts 2.txt".
    EXPECT_EQ(writeNewFile(path, "backup"), dir.filePath(QStringLiteral("Contacts 2.txt")));
    // Filling writes the content into the reserved file itself and reports success.
    EXPECT_TRUE(fillClaimedFile(claimed, "report"));
    EXPECT_EQ(contents(path), "report");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("Contacts 2.txt"))), "backup");
    // Claiming again counts past both taken names.
    EXPECT_EQ(claimNewFile(path), dir.filePath(QStringLiteral("Contacts 3.txt")));
    // Claiming inside a missing folder fails with an empty string, and filling an empty path
    // reports failure.
    EXPECT_EQ(claimNewFile(dir.filePath(QStringLiteral("missing/x.txt"))), QString());
    EXPECT_FALSE(fillClaimedFile(QString(), "x"));
}

// Record texts are built from fixed labels in a fixed order, each "Label:value" followed by two
// blanks, with empty values written as just the label.
TEST(ExportWritersText, RecordTextsWithTwoBlanksAfterEachValue)
{
    PRContactNode contact;
    contact.setContactName(QStringLiteral("Anna"));
    // The phone text keeps its leading blank here, unlike the vCard writer, which drops it.
    contact.setContactPhone(QStringLiteral(" 555 1 555 2"));
    contact.setContactNote(QStringLiteral("line\nbreak"));
    contact.setContactEmail(QString()); // absent: nothing written, like empty
    // Seven contact fields in this order; the note's newline is copied as it is.
    EXPECT_EQ(PRRtfController::contactText(contact),
              QStringLiteral("Name:Anna  Phone: 555 1 555 2  Email:  Company:  JobTitle:  Home Page:  Birthday:  "
                             "Note:line\nbreak  "));
    PRCallHistoryNode call;
    call.setCallName(QStringLiteral("Bo"));
    call.setCallPhone(QStringLiteral("555"));
    call.setCallDate(QStringLiteral("2014-01-02 03:04:05"));
    call.setCallType(QStringLiteral("Outgoing"));
    call.setCallDuration(QStringLiteral("Missed"));
    EXPECT_EQ(PRRtfController::callText(call),
              QStringLiteral("Name:Bo  Phone:555  Date:2014-01-02 03:04:05  Type:Outgoing  Duration:Missed  "));
    PRBookMarkNode mark;
    mark.setBookMarkTitle(QStringLiteral("Qt"));
    mark.setBookMarkURL(QStringLiteral("https://qt.io"));
    EXPECT_EQ(PRRtfController::bookMarkText(mark), QStringLiteral("Title:Qt  URL:https://qt.io  "));
    // A calendar event with no note still writes the "Note:" label between the title and the
    // dates.
    PRCalenderNode event;
    event.setCalTitle(QStringLiteral("Dentist"));
    event.setStartDate(QStringLiteral("9:00"));
    event.setEndDate(QStringLiteral("10:00"));
    EXPECT_EQ(PRRtfController::calendarText(event),
              QStringLiteral("Title:Dentist  Note:  Start Date:9:00  End Date:10:00  "));
}

// The notes file is the concatenation of the added records, each ended by a blank line, written
// under the kind's file name without replacing an existing file.
TEST(ExportWritersText, NotesFileByteForByteAndNeverReplaced)
{
    QTemporaryDir dir;
    PRRtfController writer;
    PRNoteNode first;
    first.setNoteTitle(QStringLiteral("Shopping"));
    first.setNoteContent(QStringLiteral("Milk\nBread"));
    first.setNoteDate(QStringLiteral("2014-05-06 07:08:09"));
    PRNoteNode second;
    second.setNoteTitle(QStringLiteral("Zoë"));
    writer.addRtfContent(PRRtfController::noteText(first));
    writer.addRtfContent(PRRtfController::noteText(second));
    // The file name comes from the kind "Note", and the folder is given separately.
    const QString written = writer.writeRtfInPath(dir.path(), QStringLiteral("Note"));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("Notes.txt")));
    // 'ë' in the second title is stored as its two UTF-8 bytes; missing content and date leave
    // only their labels.
    EXPECT_EQ(contents(written), QByteArray("Title:Shopping  Note:Milk\nBread  Date:2014-05-06 07:08:09  \n\n"
                                            "Title:Zo\xc3\xab  Note:  Date:  \n\n"));

    // A second export into the same folder keeps the first one's file.
    PRRtfController empty;
    // A writer with no records still writes an empty file, under "Notes 2.txt" since "Notes.txt"
    // is taken.
    EXPECT_EQ(empty.writeRtfInPath(dir.path(), QStringLiteral("Note")), dir.filePath(QStringLiteral("Notes 2.txt")));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("Notes 2.txt"))), QByteArray(""));
    EXPECT_TRUE(contents(written).startsWith("Title:Shopping")) << "the first export's file stays";
    // A folder that does not exist gives an empty string instead of a path.
    EXPECT_EQ(writer.writeRtfInPath(dir.filePath(QStringLiteral("gone")), QStringLiteral("Note")), QString());
}

// Only the exact kind spellings map to their names; any other spelling, including a different
// letter case, falls back to "TXT.txt".
TEST(ExportWritersText, FileNamesByKind)
{
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("Contact")), QStringLiteral("Contacts.txt"));
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("Message")), QStringLiteral("Messages.txt"));
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("Callhistory")), QStringLiteral("Call History.txt"));
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("Note")), QStringLiteral("Notes.txt"));
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("BookMark")), QStringLiteral("BookMark.txt"));
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("Calendar&Reminder")),
              QStringLiteral("Calendar&Reminder.txt"));
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("note")), QStringLiteral("TXT.txt")) << "case matters";
    EXPECT_EQ(PRRtfController::fileNameForKind(QStringLiteral("CallHistory")), QStringLiteral("TXT.txt"));
}

// Cards use CRLF between lines and none after END:VCARD, always contain EMAIL, TEL and URL lines
// even when empty, and add a PHOTO line only when image data is set.
TEST(ExportWritersVCard, CardsByteForByte)
{
    PRContactNode contact;
    contact.setContactName(QStringLiteral("Anna Berg"));
    contact.setContactCompany(QStringLiteral("Ostra AB"));
    contact.setContactPhone(QStringLiteral(" 555 1"));
    const QByteArray card = PRVCFController::cardBytes(contact);
    // The phone's leading blank is dropped before the TEL value is written.
    EXPECT_EQ(card, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Anna Berg\r\nFN:Anna Berg\r\nORG:Ostra AB\r\n"
                               "EMAIL;INTERNET;HOME;PREF:\r\nTEL;CELL;PREF:555 1\r\nURL:\r\nEND:VCARD"));
    // Nine lines joined by eight line breaks, which shows there is no break after END:VCARD.
    EXPECT_EQ(card.split('\n').size(), 9);

    contact.setImageData(QByteArray("\xff", 1));
    // The photo line goes right before END:VCARD, with the image as Base64 on a single line.
    EXPECT_EQ(PRVCFController::cardBytes(contact),
              QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Anna Berg\r\nFN:Anna Berg\r\nORG:Ostra AB\r\n"
                         "EMAIL;INTERNET;HOME;PREF:\r\nTEL;CELL;PREF:555 1\r\nURL:\r\n"
                         "PHOTO;ENCODING=b;TYPE=JPEG:/w==\r\nEND:VCARD"));

    // A photo larger than one encoding piece is still one line of standard Base64.
    QByteArray big(3 * 1024 * 1024 + 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    contact.setImageData(big);
    const QByteArray withBig = PRVCFController::cardBytes(contact);
    // The whole image must match Qt's own standard Base64 on one unbroken line.
    const QByteArray photoLine = "PHOTO;ENCODING=b;TYPE=JPEG:" + big.toBase64() + "\r\n";
    EXPECT_TRUE(withBig.contains(photoLine));
    // The large card is the plain card plus exactly this photo line, so nothing else in the card
    // changes.
    EXPECT_EQ(withBig.size(), card.size() + photoLine.size());

    QTemporaryDir dir;
    PRVCFController writer;
    const QString path = dir.filePath(QStringLiteral("Anna Berg.vcf"));
    // creatFile writes a card and returns the path used; a second card for the same name goes to
    // "Anna Berg 2.vcf" rather than replacing the first.
    EXPECT_EQ(writer.creatFile(PRContactNode(), path), path);
    EXPECT_EQ(writer.creatFile(contact, path), dir.filePath(QStringLiteral("Anna Berg 2.vcf")));
    EXPECT_EQ(contents(path), PRVCFController::cardBytes(PRContactNode()));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("Anna Berg 2.vcf"))), withBig);
}

// escapedValue doubles backslashes and escapes ';' and ',', and turns each line break into a
// literal "\n", so a value can never start a new line or property.
TEST(ExportWritersVCard, ValuesCannotAddLinesOrProperties)
{
    EXPECT_EQ(PRVCFController::escapedValue(QStringLiteral("plain value 1")), QStringLiteral("plain value 1"));
    EXPECT_EQ(PRVCFController::escapedValue(QStringLiteral("a\\b;c,d")), QStringLiteral("a\\\\b\\;c\\,d"));
    // CRLF counts as one break, while a lone CR, a lone LF and the pair LF then CR each count
    // separately: "\n\r" gives two escapes.
    EXPECT_EQ(PRVCFController::escapedValue(QStringLiteral("1\r\n2\r3\n4\n\r5")), QStringLiteral("1\\n2\\n3\\n4\\n\\n5"));

    PRContactNode contact;
    contact.setContactName(QStringLiteral("Eve\r\nEND:VCARD\r\nBEGIN:VCARD"));
    contact.setContactCompany(QStringLiteral("A;B"));
    contact.setContactEmail(QStringLiteral("e@x.org\nTEL:666"));
    contact.setContactHomepage(QStringLiteral("http://x/?a=1,2"));
    const QByteArray card = PRVCFController::cardBytes(contact);
    // The injected END:VCARD and BEGIN:VCARD remain inside the N and FN values as escaped text.
    EXPECT_EQ(card, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Eve\\nEND:VCARD\\nBEGIN:VCARD\r\n"
                               "FN:Eve\\nEND:VCARD\\nBEGIN:VCARD\r\nORG:A\\;B\r\n"
                               "EMAIL;INTERNET;HOME;PREF:e@x.org\\nTEL:666\r\nTEL;CELL;PREF:\r\n"
                               "URL:http://x/?a=1\\,2\r\nEND:VCARD"));
    // Still only the eight real CRLF breaks, so no line was added by the values.
    EXPECT_EQ(card.count("\n"), 8);
}

// A carved contact without name or company is listed by its first number,
// or else by its e-mail; its N stays, empty, for readers that need one.
TEST(ExportWritersVCard, NamelessCardsAreListedByNumberOrEmail)
{
    // The phone text holds two numbers; FN takes just the first, and N is present but empty.
    PRContactNode carved;
    carved.setContactPhone(QStringLiteral(" +1 (415) 555-0107 +1 (415) 555-0108"));
    carved.setContactEmail(QStringLiteral("a@b.org"));
    VCardReading card = readVCard(PRVCFController::cardBytes(carved));
    ASSERT_TRUE(card.valid()) << card.error.toStdString();
    EXPECT_EQ(card.value(QStringLiteral("FN")), QStringLiteral("+1 (415) 555-0107"));
    EXPECT_TRUE(card.names().contains(QStringLiteral("N")));
    EXPECT_EQ(card.value(QStringLiteral("N")), QString());

    // A blank-only phone counts as no number, so FN falls back to the e-mail, which the reader
    // gives back unescaped.
    carved.setContactPhone(QStringLiteral(" "));
    carved.setContactEmail(QStringLiteral("eve;x@y.org"));
    card = readVCard(PRVCFController::cardBytes(carved));
    ASSERT_TRUE(card.valid()) << card.error.toStdString();
    EXPECT_EQ(card.value(QStringLiteral("FN")), QStringLiteral("eve;x@y.org"));

    // A name or a company is what the card is listed by already.
    carved.setContactCompany(QStringLiteral("ACME"));
    EXPECT_EQ(readVCard(PRVCFController::cardBytes(carved)).value(QStringLiteral("FN")), QString());
    // A name, when present, is FN again.
    carved.setContactName(QStringLiteral("Anna"));
    EXPECT_EQ(readVCard(PRVCFController::cardBytes(carved)).value(QStringLiteral("FN")), QStringLiteral("Anna"));
}

// A contact's numbers arrive as one text, each after a blank; an address book
// takes one number per TEL line, the first the preferred one.
TEST(ExportWritersVCard, EachNumberOnATelLineOfItsOwn)
{
    // In each case the first item is the joined phone text and the rest are the TEL values
    // expected from it; one extension-bearing number stays whole, and empty text still yields one
    // empty TEL line.
    const QStringList cases[] = {
        {" +1 (415) 555-0107 +1 (415) 555-0108", "+1 (415) 555-0107", "+1 (415) 555-0108"},
        {" (415) 555-0178 (415) 555-0179", "(415) 555-0178", "(415) 555-0179"},
        {" +1 415-555-0112 628.555.0162", "+1 415-555-0112", "628.555.0162"},
        {" 020 7946 0958 +353 87 555 0123", "020 7946 0958", "+353 87 555 0123"},
        {" +44 (0) 20 7946 0958 ext. 12", "+44 (0) 20 7946 0958 ext. 12"},
        {" 1;2,3", "1;2,3"},
        {"", ""}};
    QTemporaryDir dir;
    for (const QStringList &c : cases) {
        PRContactNode contact;
        contact.setContactPhone(c.first());
        const VCardReading card =
            readVCard(contents(PRVCFController().creatFile(contact, dir.filePath(QStringLiteral("a.vcf")))));
        ASSERT_TRUE(card.valid()) << card.error.toStdString();
        // Both lists begin with the input text, so a failure message shows which case differed.
        QStringList tel{c.first()};
        for (const VCardReading::Property &property : card.properties)
            if (property.name == QLatin1String("TEL"))
                tel << property.value + QLatin1Char('|') + property.params;
        QStringList expected{c.first()};
        for (qsizetype i = 1; i < c.size(); ++i)
            expected << c.at(i) + (i == 1 ? QStringLiteral("|CELL;PREF") : QStringLiteral("|CELL"));
        EXPECT_EQ(tel, expected);
        // URL comes after the TEL lines, so its position moves only by the number of extra
        // numbers: the other properties keep their places.
        EXPECT_EQ(card.names().indexOf(QStringLiteral("URL")), 6 + c.size() - 1) << "nothing else moves";
    }
    // Numbers the address book gave one by one are written as they came,
    // where their joined text cannot tell where one ends.
    PRContactNode contact;
    contact.setContactPhone(QStringLiteral(" 555 0100 555 0101"));
    // When separate numbers are supplied, they are written as given, instead of splitting the
    // joined text, whose blanks could be read more than one way.
    contact.setPhoneNumbers({QStringLiteral("555 0100"), QStringLiteral("555 0101")});
    const VCardReading card =
        readVCard(contents(PRVCFController().creatFile(contact, dir.filePath(QStringLiteral("b.vcf")))));
    QStringList tel;
    for (const VCardReading::Property &property : card.properties)
        if (property.name == QLatin1String("TEL"))
            tel << property.value;
    EXPECT_EQ(tel, contact.phoneNumbers());
}

// baseEncode writes into a caller-given area of fixed size and returns the count of characters
// written, or 0 when the inputs are unusable or the result would not fit.
TEST(ExportWritersVCard, BaseEncodeNeverWritesPastItsArea)
{
    const char *alphabet = PRVCFController::base64Alphabet;
    // Encodes into a 32-byte area, enough for these short inputs, and wraps the returned length as
    // bytes.
    const auto encode = [alphabet](const QByteArray &in, bool padded) {
        char out[32];
        const int n = PRVCFController::baseEncode(reinterpret_cast<const unsigned char *>(in.constData()),
                                                  int(in.size()), out, sizeof out, alphabet, padded);
        return QByteArray(out, n);
    };
    // RFC 4648, section 10.
    EXPECT_EQ(encode("f", true), "Zg==");
    EXPECT_EQ(encode("fo", true), "Zm8=");
    EXPECT_EQ(encode("foo", true), "Zm9v");
    EXPECT_EQ(encode("foob", true), "Zm9vYg==");
    EXPECT_EQ(encode("fooba", true), "Zm9vYmE=");
    EXPECT_EQ(encode("foobar", true), "Zm9vYmFy");
    // Without padding, the trailing '=' signs are simply left off.
    EXPECT_EQ(encode("foob", false), "Zm9vYg");
    EXPECT_EQ(encode("fooba", false), "Zm9vYmE");
    // Checks the two characters that differ between Base64 alphabets, '+' and '/'.
    EXPECT_EQ(encode(QByteArray("\xfb\xff", 2), true), "+/8=");

    const unsigned char src[] = {'f', 'o', 'o', 'b'};
    char area[12];
    // Null input, null output, zero length, zero area size or a null alphabet each give 0.
    EXPECT_EQ(PRVCFController::baseEncode(nullptr, 4, area, 12, alphabet, true), 0);
    EXPECT_EQ(PRVCFController::baseEncode(src, 4, nullptr, 12, alphabet, true), 0);
    EXPECT_EQ(PRVCFController::baseEncode(src, 0, area, 12, alphabet, true), 0);
    EXPECT_EQ(PRVCFController::baseEncode(src, 4, area, 0, alphabet, true), 0);
    EXPECT_EQ(PRVCFController::baseEncode(src, 4, area, 12, nullptr, true), 0);

    // One character short of "Zm9vYg==": reported, and not one byte written.
    criticalMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectCritical);
    // Filling the area with '#' makes any byte the encoder writes visible.
    std::fill(std::begin(area), std::end(area), '#');
    // Four bytes need 8 padded characters but only 7 fit, so the call must fail before writing
    // anything.
    const int written = PRVCFController::baseEncode(src, 4, area, 7, alphabet, true);
    qInstallMessageHandler(previous);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(QByteArray(area, sizeof area), QByteArray(12, '#'));
    ASSERT_EQ(criticalMessages().size(), 1);
    EXPECT_TRUE(criticalMessages().first().contains(QLatin1String("our calc for encoded length was wrong")));
    // Unpadded, "foob" encodes to 6 characters, which fit exactly in 6.
    EXPECT_EQ(PRVCFController::baseEncode(src, 4, area, 6, alphabet, false), 6) << "unpadded needs only six";
}

// The message page is UTF-16 little-endian text with a byte-order mark: a header with title and
// style sheet, one block per conversation that ends in a rule, then the footer.
TEST(ExportWritersHtml, PageOfTwoConversationsByteForByte)
{
    PRMessageTreeNode anna;
    anna.setMessageTreeNodeName(QStringLiteral("Anna"));
    anna.setMessageTreeNodeAdress(QStringLiteral("+46 555"));
    // Received messages show the sender's name in the left bubble; sent ones show "Me" in the
    // right bubble; an attachment row holds an image instead of a bubble.
    anna.messages() = {message(QStringLiteral("Anna"), QStringLiteral("2014-01-01 10:00"), QStringLiteral("Received"),
                               QStringLiteral("Hi there")),
                       message(QStringLiteral(""), QStringLiteral("2014-01-01 10:01"), QStringLiteral("Send"),
                               QStringLiteral("Hello")),
                       message(QStringLiteral("Anna"), QStringLiteral("2014-01-01 10:02"), QStringLiteral("Received"),
                               QString(), QStringLiteral("/b/Attachments/a.jpg"))};
    PRMessageTreeNode bo;
    bo.setMessageTreeNodeName(QStringLiteral("Bo"));
    bo.setMessageTreeNodeAdress(QStringLiteral("bo@x.org"));
    // A blank sender on a sent message still shows as "Me", and the "unknown" type is laid out
    // like a sent one.
    bo.messages() = {message(QStringLiteral(" "), QStringLiteral("2014-02-02 09:00"), QStringLiteral("Send"),
                             QString(), QStringLiteral("/b/Attachments/b.jpg")),
                     message(QStringLiteral("Bo"), QStringLiteral("2014-02-02 09:05"), QStringLiteral("unknown"),
                             QStringLiteral("ok"))};

    PRHtmlController page;
    page.initMessageHtmlHeader(QStringLiteral("Ostra iPhone"));
    // Order of calls to reproduce: the header first, then for each conversation its head row, its
    // message rows and its end row.
    for (PRMessageTreeNode *conversation : {&anna, &bo}) {
        page.addHtmlContent(PRHtmlController::headRow(*conversation));
        for (const auto &m : conversation->messages())
            page.addHtmlContent(PRHtmlController::messageRow(*m));
        page.addHtmlContent(PRHtmlController::endRow());
    }
    QTemporaryDir dir;
    // The free path is used unchanged.
    const QString written = page.writeHtmlInPath(dir.filePath(QStringLiteral("Ostra iPhone Message.html")));
    ASSERT_EQ(written, dir.filePath(QStringLiteral("Ostra iPhone Message.html")));
    const QByteArray bytes = contents(written);
    ASSERT_TRUE(bytes.startsWith("\xff\xfe")) << "UTF-16 little-endian with its byte-order mark";
    QStringDecoder fromUtf16(QStringConverter::Utf16LE);
    const QString html = fromUtf16(bytes.mid(2));
    // The style sheet is cut out and reused in the expected text, so the byte comparison covers
    // every other part of the page; its rules are checked separately below.
    const QString css = html.section(QStringLiteral("<style>"), 1).section(QStringLiteral("</style>"), 0, 0);
    const QString expected =
        QStringLiteral("<!DOCTYPE html><html lang='en'><head><meta charset='utf-8'><title>Ostra iPhone</title><style>")
        + css + QStringLiteral("</style></head><body><h1>Ostra iPhone</h1><div id='container'><div class='content'>")
        + QStringLiteral("<p><h3>Name: Anna &nbsp;&nbsp;Phone: +46 555 "
                         "<p class='name'>Name: Anna &nbsp;&nbsp; Date: 2014-01-01 10:00 <p>"
                         "<p class='triangle-isosceles'> Hi there </p>"
                         "<p class='name'>Name: Me &nbsp;&nbsp; Date: 2014-01-01 10:01 <p>"
                         "<p class='triangle-isosceles2'> Hello </p>"
                         "<p class='name'>Name: Anna &nbsp;&nbsp; Date: 2014-01-01 10:02 <p>"
                         "<p><img src='/b/Attachments/a.jpg'/></p>"
                         "<hr/>"
                         "<p><h3>Name: Bo &nbsp;&nbsp;Phone: bo@x.org "
                         "<p class='name'>Name: Me &nbsp;&nbsp; Date: 2014-02-02 09:00 <p>"
                         "<p class='imgdic'><img src='/b/Attachments/b.jpg'/></p>"
                         "<p class='name'>Name: Me &nbsp;&nbsp; Date: 2014-02-02 09:05 <p>"
                         "<p class='triangle-isosceles2'> ok </p>"
                         "<hr/>"
                         "</div></div></body></html>");
    // The file must be exactly the byte-order mark followed by the expected page's UTF-16 code
    // units.
    EXPECT_EQ(bytes, QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(expected.utf16()),
                                                            expected.size() * 2));
    // The text kept in the controller is the page that was written, without the byte-order mark.
    EXPECT_EQ(html, page.strHtmlContent());

    // The style sheet: its rules in order, and the bubbles' own colours and sides.
    QStringList selectors;
    // Splitting on '}' gives one piece per rule, and the text before each '{' is its selector.
    for (const QString &rule : css.split(QLatin1Char('}'), Qt::SkipEmptyParts))
        if (!rule.trimmed().isEmpty())
            selectors.append(rule.section(QLatin1Char('{'), 0, 0).trimmed());
    EXPECT_EQ(selectors, QStringList({"body", ".date", "#container", "h1", "h3", ".triangle-isosceles",
                                      ".triangle-isosceles:after", ".content", ".triangle-isosceles2",
                                      ".triangle-isosceles2:after", ".triangle-isosceles3",
                                      ".triangle-isosceles3:after", "hr", ".imgdic"}));
    // Returns the body of the rule whose line starts with the given selector; where the sheet
    // indents a selector with a tab, the tab must be passed as well.
    const auto rule = [&css](const QString &selector) {
        return css.section(QLatin1Char('\n') + selector + QLatin1Char('{'), 1).section(QLatin1Char('}'), 0, 0);
    };
    EXPECT_TRUE(rule(QStringLiteral("\t.triangle-isosceles")).contains(QLatin1String("linear-gradient(#f3f3f3, #dedede)")));
    // Sent bubbles are pushed right by 170px and their tail sits near the right edge, while
    // received tails sit near the left.
    EXPECT_TRUE(rule(QStringLiteral("\t.triangle-isosceles2")).contains(QLatin1String("left:170px")));
    EXPECT_TRUE(rule(QStringLiteral(".triangle-isosceles2:after")).contains(QLatin1String("right:30px")));
    EXPECT_TRUE(rule(QStringLiteral(".triangle-isosceles2:after")).contains(QLatin1String("#8eca35 transparent")));
    EXPECT_TRUE(rule(QStringLiteral(".triangle-isosceles:after")).contains(QLatin1String("left:30px")));
    // Sent images are shifted by the same 170px as sent bubbles.
    EXPECT_TRUE(rule(QStringLiteral(".imgdic")).contains(QLatin1String("left:170px;position:relative")));
}

// escaped replaces the five HTML-sensitive characters with entities and leaves all other text as
// it is.
TEST(ExportWritersHtml, ReceivedTextCannotInjectMarkup)
{
    EXPECT_EQ(PRHtmlController::escaped(QStringLiteral("plain, text; 100% 'ok'")),
              QStringLiteral("plain, text; 100% &#39;ok&#39;"));
    EXPECT_EQ(PRHtmlController::escaped(QStringLiteral("<script>alert(\"x\")</script> & more")),
              QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more"));

    PRMessageTreeNode conversation;
    conversation.setMessageTreeNodeName(QStringLiteral("<b>Eve</b>"));
    conversation.setMessageTreeNodeAdress(QStringLiteral("a&b"));
    // Names and addresses in the head row are escaped before being placed in the markup.
    EXPECT_EQ(PRHtmlController::headRow(conversation),
              QStringLiteral("<p><h3>Name: &lt;b&gt;Eve&lt;/b&gt; &nbsp;&nbsp;Phone: a&amp;b "));
    // Sender, date and message text are all escaped, so a tag in a received message shows as text.
    EXPECT_EQ(PRHtmlController::messageRow(*message(QStringLiteral("Eve\""), QStringLiteral("<now>"),
                                                    QStringLiteral("Received"),
                                                    QStringLiteral("<img src=x onerror=alert(1)>"))),
              QStringLiteral("<p class='name'>Name: Eve&quot; &nbsp;&nbsp; Date: &lt;now&gt; <p>"
                             "<p class='triangle-isosceles'> &lt;img src=x onerror=alert(1)&gt; </p>"));
    // A quote in an attachment path is written as an entity, so it cannot end the src attribute.
    EXPECT_EQ(PRHtmlController::messageRow(*message(QStringLiteral("Eve"), QStringLiteral("d"), QStringLiteral("Send"),
                                                    QString(), QStringLiteral("x' onerror='alert(1)"))),
              QStringLiteral("<p class='name'>Name: Me &nbsp;&nbsp; Date: d <p>"
                             "<p class='imgdic'><img src='x&#39; onerror=&#39;alert(1)'/></p>"));

    PRHtmlController page;
    // The page title is escaped both in the title element and in the heading.
    page.initMessageHtmlHeader(QStringLiteral("</title><script>x</script>'s Message"));
    EXPECT_TRUE(page.strHtmlContent().contains(
        QLatin1String("<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;&#39;s Message</title>")));
    EXPECT_TRUE(page.strHtmlContent().contains(
        QLatin1String("<h1>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;&#39;s Message</h1>")));
    EXPECT_FALSE(page.strHtmlContent().contains(QLatin1String("<script>")));
}

// When the attachment was copied next to the page, the row refers to its relative name,
// percent-encoded for the URL; the boolean picks an image or a link.
TEST(ExportWritersHtml, ExportedAttachmentsByRelativeEscapedReference)
{
    const auto attached = [](const QString &type, const QString &path) {
        return message(QStringLiteral("Eve"), QStringLiteral("d"), type, QString(), path);
    };
    const auto received = attached(QStringLiteral("Received"), QStringLiteral("/home/anna/backups/abc/12/1234"));
    // The apostrophe, blanks and '#' are percent-encoded while '/' stays, keeping the folder
    // structure of the reference.
    EXPECT_EQ(PRHtmlController::messageRow(*received, QStringLiteral("Anna's #1 page_files/x y.png"), true),
              QStringLiteral("<p class='name'>Name: Eve &nbsp;&nbsp; Date: d <p>"
                             "<p><img src='Anna%27s%20%231%20page_files/x%20y.png'/></p>"));
    const auto sent = attached(QStringLiteral("Send"), QStringLiteral("/home/anna/backups/abc/12/1234"));
    // As a link, the href is percent-encoded while the visible text is HTML-escaped.
    EXPECT_EQ(PRHtmlController::messageRow(*sent, QStringLiteral("a:b<c>.mov"), false),
              QStringLiteral("<p class='name'>Name: Me &nbsp;&nbsp; Date: d <p>"
                             "<p class='imgdic'><a href='a%3Ab%3Cc%3E.mov'>a:b&lt;c&gt;.mov</a></p>"));
    // Nothing copied: no reference at all, least of all into the backup.
    const QString missing = PRHtmlController::messageRow(*received, QString(), true);
    EXPECT_FALSE(missing.contains(QLatin1String("/home/anna"))) << missing.toStdString();
    EXPECT_FALSE(missing.contains(QLatin1String("<img"))) << missing.toStdString();
    // A message without an attachment is the text row it always was.
    const auto text = message(QStringLiteral("Eve"), QStringLiteral("d"), QStringLiteral("Send"), QStringLiteral("hi"));
    // For a message without an attachment, the extra arguments change nothing.
    EXPECT_EQ(PRHtmlController::messageRow(*text, QStringLiteral("x.png"), true), PRHtmlController::messageRow(*text));
}

// writeHtmlInPath never replaces a page: a taken name first gets an underscore before its
// extension, and after that the counter, leaving the folder part of the path alone.
TEST(ExportWritersHtml, ATakenNameGetsUnderscoreThenCounters)
{
    QTemporaryDir dir;
    // The folder's own name has a dot, to show the underscore goes only into the file name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Message.html")));
    const QString folder = dir.filePath(QStringLiteral("Message.html"));
    const QString path = folder + QStringLiteral("/page.html");
    const auto write = [&path](const QString &title) {
        PRHtmlController page;
        page.initMessageHtmlHeader(title);
        return page.writeHtmlInPath(path);
    };
    EXPECT_EQ(write(QStringLiteral("one")), path);
    EXPECT_EQ(write(QStringLiteral("two")), folder + QStringLiteral("/page_.html")) << "the folder's name stays";
    EXPECT_EQ(write(QStringLiteral("three")), folder + QStringLiteral("/page_ 2.html"));
    // Three pages now exist, and the first keeps its own heading.
    EXPECT_EQ(entries(folder), QStringList({"page.html", "page_ 2.html", "page_.html"}));
    // Skips the 2-byte byte-order mark and reads the rest as UTF-16 code units.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t *>(contents(path).constData() + 2),
                                   (contents(path).size() - 2) / 2)
                    .contains(QLatin1String("<h1>one</h1>")));

    PRHtmlController twice;
    twice.initMessageHtmlHeader(QStringLiteral("t"));
    // A write into a missing folder fails with an empty string.
    EXPECT_EQ(twice.writeHtmlInPath(dir.filePath(QStringLiteral("none/x.html"))), QString());
    const QString again = twice.writeHtmlInPath(dir.filePath(QStringLiteral("again.html")));
    EXPECT_EQ(again, dir.filePath(QStringLiteral("again.html")));
    // The failed and the retried write both went through the same controller, yet the footer is
    // appended only once.
    EXPECT_EQ(twice.strHtmlContent().count(PRHtmlController::footer()), 1) << "a retried write ends the page once";
    EXPECT_TRUE(entries(dir.path()).contains(QStringLiteral("again.html")));
    // The failed write did not create the missing folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none"))));
}
