/*
 * Holds the two fixed navigation tables and two small helpers. Each sidebar row and each home tile
 * pairs an object name, two image names, a title marked for translation in the PRMainWindowLayout
 * context and the PRNavigation action a click runs. Both tables are function-local statics built
 * on the first call and returned by reference for the program's life. Their order is the index
 * other code relies on: the sidebar places spinners by row position, and the home page puts tile i
 * at grid row i/5, column i%5.
 */
#include "app/navigation.h"

#include "app/prnavigation.h"

#include <QFileInfo>

const std::array<PRSidebarRow, 15> &sidebarRows()
{
    using D = PRNavigation;
    // Fifteen rows in a fixed order; positions 1 to 5 and 12 to 14 are the rows that receive a
    // spinner in the sidebar.
    static const std::array<PRSidebarRow, 15> rows = {{
        {"iDeviceStatuBtn", "iDeviceStartup01", "iDeviceStartup02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Device Status"), &D::ClickMainStatu},
        {"systemlibBtn", "SystemLibrary01", "SystemLibrary02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "File System"), &D::ClickSystemLib},
        {"appBtn", "app01", "app02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Apps"), &D::ClickApp},
        {"photoBtn", "photos01", "photos02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Photos"), &D::ClickPhoto},
        {"musicBtn", "music01", "music02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Music"), &D::ClickMusic},
        {"videoBtn", "videos01", "videos02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Videos"), &D::ClickVideo},
        {"tempJunkFileBtn", "TempJunkFiles01", "TempJunkFiles02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Temp Junk Files"), &D::ClickCleanJunk},
        {"cacheBtn", "CacheFiles01", "CacheFiles02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Cache Files"), &D::ClickCleanCache},
        {"cookieBtn", "CookiesScriptFiles01", "CookiesScriptFiles02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Cookies & Script Files"),
         &D::ClickCleanCook},
        {"syncBtn", "SyncfailedMedia01", "SyncfailedMedia02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Sync-failed Media"), &D::ClickCleanMedia},
        {"backupBtn", "BackupiDevice01", "BackupiDevice02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Back up iDevice"), &D::ClickBackupAction},
        {"broswerBtn", "BackupBroswer01", "BackupBroswer02", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Backup Browser"), &D::ClickScaniTunesBackup},
        {"transContactBtn", "transContactNom", "transContactDown", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Contacts"), &D::ClickContact},
        {"transMessageBtn", "transMessageNom", "transMessageDown", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Messages"), &D::CilckMessage},
        {"transNoteBtn", "transNoteNom", "transNoteDown", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Notes"), &D::ClickNote},
    }};
    return rows;
}

const std::array<PRHomeTile, 10> &homeTiles()
{
    using D = PRNavigation;
    // Ten tiles fill the home grid's two rows of five; the last, titled Cleaner, runs the cache
    // action.
    static const std::array<PRHomeTile, 10> tiles = {{
        {"photoViewButton", "photos_Down.png", "photos.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Photos"), &D::ClickPhoto},
        {"muiscViewButton", "musicBtn_Down.png", "musicBtn.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Music"), &D::ClickMusic},
        {"appViewButton", "apps_Down.png", "apps.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Apps"), &D::ClickApp},
        {"videoViewButton", "videos_Down.png", "videos.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Videos"), &D::ClickVideo},
        {"fileSystemViewButton", "filesystem_Down.png", "filesystem.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "File System"),
         &D::ClickSystemLib},
        {"contactViewButton", "contactBtn_Down.png", "contactBtn.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Contacts"), &D::ClickContact},
        {"messageViewButton", "Messages_Down.png", "Messages.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Messages"), &D::CilckMessage},
        {"noteViewButton", "Notes_Down.png", "Notes.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Notes"), &D::ClickNote},
        {"iTunesBackupButton", "itunesbackup_Down.png", "itunesbackup.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Backup Browser"),
         &D::ClickScaniTunesBackup},
        {"iCloudBackupButton", "icloudbackup_Down.png", "icloudbackup.png", QT_TRANSLATE_NOOP("PRMainWindowLayout", "Cleaner"),
         &D::ClickCleanCache},
    }};
    return tiles;
}

// Two fixed styles: a highlighted row gets 157, 181, 212 with the flag set, any other row 227,
// 234, 239 with it clear.
PRRowStyle rowStyle(bool highlighted)
{
    return highlighted ? PRRowStyle{157, 181, 212, true} : PRRowStyle{227, 234, 239, false};
}

// A missing folder returns false. An existing one needs access when it cannot be read or cannot be
// entered (not executable), so a folder that is readable but lacks execute permission still
// returns true.
bool backupFolderNeedsAccess(const QString &backupRoot)
{
    const QFileInfo info(backupRoot);
    return info.exists() && (!info.isReadable() || !info.isExecutable());
}

