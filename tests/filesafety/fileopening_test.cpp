/*
 * Tests of the gate that hands a stored file to the desktop's default application. isSafeToOpen
 * judges a path by its bytes, its permission bits and the name the user sees, all together.
 * prepareCopy applies the same judgement and, on Opened, writes a copy outside the stored files'
 * folder under a name that copyName reduces. openWithDefaultApplication reports Refused for
 * content it rejects and Missing for a path that is absent. Files are written under meaningless
 * names in temporary folders, so only content, permissions and the shown name can decide the
 * outcome.
 */
#include "filesafety/fileopening.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Writes the bytes into dir under the stored name and returns the path. The stored name never
// reaches the functions under test as the shown name; that name is always passed separately.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(PRFileOpening, ProgramsScriptsAndDesktopEntriesAreNeverHandedOver)
{
    QTemporaryDir dir;
    // Stored files of a backup carry hashed names: the content decides.
    const QString picture = write(dir, QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28"),
                                  QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    // The stored name is a bare hash, so only the bytes can make this a picture, and the shown
    // name photo.png must agree with them.
    EXPECT_TRUE(PRFileOpening::isSafeToOpen(picture, QStringLiteral("photo.png")));
    const QString script = write(dir, QStringLiteral("a1"), "#!/bin/sh\nrm -rf ~\n");
    // A script whose shown name says text is refused, so the name alone never admits a file.
    EXPECT_FALSE(PRFileOpening::isSafeToOpen(script, QStringLiteral("notes.txt")));
    const QString elf = write(dir, QStringLiteral("a2"), QByteArray::fromHex("7f454c4602010100") + QByteArray(64, '\0'));
    EXPECT_FALSE(PRFileOpening::isSafeToOpen(elf, QStringLiteral("image.jpg")));
    const QString text = write(dir, QStringLiteral("a3"), "[Desktop Entry]\nType=Application\nExec=sh\n");
    // The content here is text, so "by its name" records that the .desktop name alone is enough to
    // refuse it.
    EXPECT_FALSE(PRFileOpening::isSafeToOpen(text, QStringLiteral("open-me.desktop"))) << "by its name";
    const QString plain = write(dir, QStringLiteral("a4"), "hello\n");
    EXPECT_TRUE(PRFileOpening::isSafeToOpen(plain, QStringLiteral("hello.txt")));
    // The bytes accepted one line earlier are refused once the owner-execute bit is set, so
    // permissions weigh as much as content.
    QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(PRFileOpening::isSafeToOpen(plain, QStringLiteral("hello.txt"))) << "executable bit";
    // An absent path is refused by isSafeToOpen. openWithDefaultApplication reports the same case
    // as Missing, which keeps it apart from a content refusal (Refused).
    EXPECT_FALSE(PRFileOpening::isSafeToOpen(dir.filePath(QStringLiteral("missing")), QStringLiteral("x.png")));
    EXPECT_EQ(PRFileOpening::openWithDefaultApplication(script, QStringLiteral("run.sh")),
              PRFileOpening::Result::Refused);
    EXPECT_EQ(PRFileOpening::openWithDefaultApplication(dir.filePath(QStringLiteral("gone")), QStringLiteral("x")),
              PRFileOpening::Result::Missing);
}

TEST(PRFileOpening, CopiesGetAPlainNameOfTheirOwn)
{
    // Only the last path component survives, so "../../.bashrc" gives ".bashrc" and no folder part
    // can reach the copy's location.
    EXPECT_EQ(PRFileOpening::copyName(QStringLiteral("Library/Caches/photo.jpg")), QStringLiteral("photo.jpg"));
    EXPECT_EQ(PRFileOpening::copyName(QStringLiteral("../../.bashrc")), QStringLiteral(".bashrc"));
    // "..", a trailing slash and an empty string leave no usable last name, and each falls back to
    // "file".
    EXPECT_EQ(PRFileOpening::copyName(QStringLiteral("..")), QStringLiteral("file"));
    EXPECT_EQ(PRFileOpening::copyName(QStringLiteral("a/")), QStringLiteral("file"));
    EXPECT_EQ(PRFileOpening::copyName(QString()), QStringLiteral("file"));
}

TEST(PRFileOpening, TheCopyIsPrivateAndNamedForItsType)
{
    QTemporaryDir dir;
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(1000, 'p');
    const QString stored = write(dir, QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28"), png);
    QString copy;
    // prepareCopy writes the copy's path into its out parameter. Here the shown name carries
    // folders, and only "photo.png" may end the copy's path.
    ASSERT_EQ(PRFileOpening::prepareCopy(stored, QStringLiteral("Library/Caches/photo.png"), &copy),
              PRFileOpening::Result::Opened);
    EXPECT_TRUE(copy.endsWith(QStringLiteral("/photo.png")));
    // The copy must not sit beside the stored files, so opening it cannot touch the backup's own
    // folder.
    EXPECT_FALSE(copy.startsWith(dir.path()));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    // Masking group-read, other-read and owner-execute must leave no bits set, so only the owner
    // can read the copy and it cannot run.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner),
              QFileDevice::Permissions());
    const QString script = write(dir, QStringLiteral("b2"), "#!/bin/sh\necho hi\n");
    QString none;
    EXPECT_EQ(PRFileOpening::prepareCopy(script, QStringLiteral("x.txt"), &none), PRFileOpening::Result::Refused);
    // On a refusal the out parameter stays empty, so a caller cannot open a path that was never
    // prepared.
    EXPECT_TRUE(none.isEmpty());
}

namespace {

// Builds a complete 4x4 red image through QImage, so the allowed cases include a whole, decodable
// picture and not just a file header.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(PRFileOpening, OnlyWhatAViewerShowsAndOnlyWhenContentAndNameAgree)
{
    QTemporaryDir dir;
    const QByteArray zip = QByteArray::fromHex("504b0304140000000800") + QByteArray(40, '\0');
    const QByteArray text = "[Flatpak Repo]\nUrl=https://example.org/repo\n";
    // Each runs, installs or mounts something, or shows a page that runs scripts.
    const QList<std::pair<const char *, QByteArray>> refused = {
        {"app.flatpak", QByteArray::fromHex("78646723") + QByteArray(64, 'f')},
        {"repo.flatpakrepo", text},
        {"ref.flatpakref", "[Flatpak Ref]\nName=org.example.App\n"},
        {"tool.snap", QByteArray::fromHex("68737173") + QByteArray(64, '\0')},
        {"disc.iso", QByteArray(32769, '\0') + "CD001" + QByteArray(64, '\0')},
        {"addon.xpi", zip},
        {"Main.class", QByteArray::fromHex("cafebabe00000034") + QByteArray(32, '\0')},
        {"site.url", "[InternetShortcut]\nURL=file:///bin/sh\n"},
        {"run.tcl", "#!/usr/bin/tclsh\nexec sh\n"},
        {"mod.pyc", QByteArray::fromHex("550d0d0a") + QByteArray(16, '\0')},
        {"page.html", "<html><script>alert(1)</script></html>"},
        {"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>"},
        {"setup.exe", QByteArray("MZ") + QByteArray(62, '\0')},
        {"launch.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n"},
        // The name says picture or text, the content a program.
        {"photo.png", "#!/bin/sh\nrm -rf ~\n"},
        {"notes.txt", "#!/bin/bash\necho hi\n"},
        {"notes.txt", "<html><body onload='x()'></body></html>"},
        {"photo.png", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
        // Both viewer types, but not the same kind.
        {"photo.png", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"},
        // Plain text, but a name the desktop would act on.
        {"readme.sh", "hello\n"},
        {"readme", "hello\n"},
    };
    // n is never reset, so the refused files (r0, r1, …) and the allowed files (a21, a22, …) each
    // get a file name of their own in the same folder.
    int n = 0;
    for (const auto &[name, bytes] : refused) {
        const QString stored = write(dir, QStringLiteral("r%1").arg(n++), bytes);
        const QString shown = QString::fromLatin1(name);
        EXPECT_FALSE(PRFileOpening::isSafeToOpen(stored, shown)) << name;
        QString copy;
        // Each refused case must fail in both functions and must leave the copy path empty.
        EXPECT_EQ(PRFileOpening::prepareCopy(stored, shown, &copy), PRFileOpening::Result::Refused) << name;
        EXPECT_TRUE(copy.isEmpty()) << name;
    }
    // A refusal must carry text the user can be shown.
    EXPECT_FALSE(PRFileOpening::message(PRFileOpening::Result::Refused).isEmpty());

    const QList<std::pair<const char *, QByteArray>> allowed = {
        {"photo.png", pngBytes()},
        {"IMG_0001.JPG", QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000") + QByteArray(32, '\0')},
        {"song.mp3", QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + QByteArray(64, '\0')},
        {"clip.mp4", QByteArray::fromHex("000000186674797069736f6d") + QByteArray(64, '\0')},
        {"clip.mp4", QByteArray::fromHex("00000018667479706d703432") + QByteArray(64, '\0')},
        {"clip.mov", QByteArray::fromHex("0000001466747970717420200000000071742020") + QByteArray(64, '\0')},
        {"paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"},
        {"hello.txt", "hello, world\n"},
    };
    for (const auto &[name, bytes] : allowed) {
        const QString stored = write(dir, QStringLiteral("a%1").arg(n++), bytes);
        // A "Library/" folder is put in front of each shown name, so a folder part must not change
        // the outcome for an allowed file.
        const QString shown = QStringLiteral("Library/") + QString::fromLatin1(name);
        EXPECT_TRUE(PRFileOpening::isSafeToOpen(stored, shown)) << name;
        QString copy;
        ASSERT_EQ(PRFileOpening::prepareCopy(stored, shown, &copy), PRFileOpening::Result::Opened) << name;
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // The copy must match the stored bytes exactly.
        EXPECT_EQ(file.readAll(), bytes) << name;
    }
}

TEST(PRFileOpening, LinksPipesAndDevicesAreNeverReadNorCopied)
{
    QTemporaryDir dir;
    // The link targets live in a second temporary folder, so a followed link would reach files
    // outside the one being opened.
    QTemporaryDir outside;
    const QString secret = write(outside, QStringLiteral("secret.txt"), "the user's own words\n");
    const QString picture = write(outside, QStringLiteral("own.png"), pngBytes());
    const QString toSecret = dir.filePath(QStringLiteral("l1"));
    const QString toPicture = dir.filePath(QStringLiteral("l2"));
    const QString toZero = dir.filePath(QStringLiteral("l3"));
    const QString fifo = dir.filePath(QStringLiteral("p1"));
    ASSERT_TRUE(QFile::link(secret, toSecret));
    ASSERT_TRUE(QFile::link(picture, toPicture));
    // This link points at /dev/zero, a device that reads zeros without end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toZero));
    // A FIFO with mode 0600. A plain read of it would block until something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto &[path, name] : {std::pair{toSecret, "notes.txt"}, std::pair{toPicture, "photo.png"},
                                     std::pair{toZero, "notes.txt"}, std::pair{fifo, "notes.txt"}}) {
        const QString shown = QString::fromLatin1(name);
        EXPECT_FALSE(PRFileOpening::isSafeToOpen(path, shown)) << path.toStdString();
        QString copy;
        // Every case gives Missing rather than Refused, even the link to a well-formed picture:
        // links and non-regular files are treated as absent and are never read.
        EXPECT_EQ(PRFileOpening::prepareCopy(path, shown, &copy), PRFileOpening::Result::Missing) << path.toStdString();
        EXPECT_TRUE(copy.isEmpty());
    }
}
