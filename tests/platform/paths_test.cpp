/*
 * Tests two helpers. Paths keeps a process-wide home folder that it puts in place of "/Users/%@"
 * in user paths, builds the backup root from it, and remembers where dialogs should open.
 * ScratchFolder makes private temporary folders that are removed when the object goes away. The
 * Paths tests put back the default home with an empty value, so later tests do not see the
 * temporary one.
 */
#include "platform/paths.h"
#include "platform/scratchfolder.h"

#include "tests/support/qtprinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

TEST(Paths, UserPatternBecomesTheHomeFolder)
{
    Paths::setHomeFolder(QStringLiteral("/tmp/demo-home"));
    // "/Users/%@" is replaced by the home folder, with or without a tail. Paths without the
    // pattern are returned unchanged.
    EXPECT_EQ(Paths::userPath(QStringLiteral("/Users/%@/Library/x")), QStringLiteral("/tmp/demo-home/Library/x"));
    EXPECT_EQ(Paths::userPath(QStringLiteral("/Users/%@")), QStringLiteral("/tmp/demo-home"));
    EXPECT_EQ(Paths::userPath(QStringLiteral("/tmp/DB")), QStringLiteral("/tmp/DB"));
    EXPECT_EQ(Paths::backupRoot(), QStringLiteral("/tmp/demo-home/Library/Application Support/MobileSync/Backup"));
    // An empty value restores a non-empty default home.
    Paths::setHomeFolder({});
    EXPECT_FALSE(Paths::homeFolder().isEmpty());
}

// Every dialog opens in Documents until the user chooses a folder in one;
// then where that choice was, while it exists.
TEST(Paths, DialogsOpenWhereTheUserChoseLast)
{
    QTemporaryDir home;
    Paths::setHomeFolder(home.path());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents/chosen")));
    EXPECT_EQ(Paths::dialogFolder(), home.filePath(QStringLiteral("Documents")));
    // Remembering a file remembers its containing folder.
    Paths::rememberDialogChoice(home.filePath(QStringLiteral("Documents/chosen/New Export")));
    EXPECT_EQ(Paths::dialogFolder(), home.filePath(QStringLiteral("Documents/chosen")));
    // A remembered folder that no longer exists falls back to Documents.
    Paths::rememberDialogChoice(home.filePath(QStringLiteral("gone/file.zip")));
    EXPECT_EQ(Paths::dialogFolder(), home.filePath(QStringLiteral("Documents")));
    Paths::setHomeFolder({});
}

TEST(ScratchFolder, EachUseIsFreshPrivateAndRemoved)
{
    QString first;
    {
        ScratchFolder a;
        ScratchFolder b;
        ASSERT_TRUE(a.isValid());
        ASSERT_TRUE(b.isValid());
        EXPECT_NE(a.path(), b.path());
        first = a.path();

        struct stat st{};
        ASSERT_EQ(stat(QFile::encodeName(ScratchFolder::root()).constData(), &st), 0);
        // The shared root allows only its owner (0700), and each scratch folder gives no group or
        // other access.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(QFile::encodeName(a.path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);

        QFile f(a.filePath(QStringLiteral("x")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        QDir(a.path()).mkdir(QStringLiteral("sub"));

        // The move leaves a invalid, so only moved removes the folder, with its file and
        // subfolder, when the scope ends.
        ScratchFolder moved = std::move(a);
        EXPECT_FALSE(a.isValid());
        EXPECT_EQ(moved.path(), first);
    }
    EXPECT_FALSE(QFileInfo::exists(first));
}
