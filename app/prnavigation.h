#pragma once

#include <QObject>
#include <QString>

class NotificationCenter;
class PRCleanHead;
class PRMainWindowLayout;
class QWidget;
class VeldruneAppDelegate;

// Where the user goes: the sidebar's rows, the home tiles, the footer's
// links and the home page's buttons switch the main area's page, start the
// page's load for the phone shown and light the row that stands for it.
class PRNavigation : public QObject
{
    Q_OBJECT

public:
    PRNavigation(VeldruneAppDelegate &delegate, PRMainWindowLayout &layout, PRCleanHead &cleanHead,
                 NotificationCenter &nc);
    ~PRNavigation() override;

    // Page switches.
    void ClickMainStatu();
    void ClickSystemLib();
    void ClickTansfer();
    void ClickApp();
    void ClickPhoto();
    void ClickMusic();
    void ClickVideo();
    void ClickContact();
    void CilckMessage();
    void ClickNote();
    void ClickClean();
    void ClickCleanAction();
    void ClickCleanJunk();
    void ClickCleanCache();
    void ClickCleanCook();
    void ClickCleanMedia();
    void ClickBackup();
    void ClickBackupAction();
    void ClickiTunesBackupBroswer();
    void ClickScaniTunesBackup();
    // The home page's "Scan Backup": the selected backup, else as the tile.
    void ClickScanSelectedBackup();
    void QuiteTheGuideWindow();
    void ClickAbout();
    void showMainView();
    void hideMainView();

    // The sidebar row lit (1 to 15, 0 for none) and the page shown.
    void highlightRow(int row);
    int highlightedRow() const { return m_highlightedRow; }
    QWidget *visiblePage() const;

private:
    int rowShowing() const;
    void wireWidgets();
    void tilePressed(QObject *tile);

    VeldruneAppDelegate &m_delegate;
    PRMainWindowLayout &m_layout;
    PRCleanHead &m_cleanHead;
    NotificationCenter &m_nc;
    int m_highlightedRow = 0;
};
