#pragma once

#include <QObject>

#include <memory>

class PRDeviceStatusPage;
class PRViewButton;
class QAbstractItemModel;
class QDialog;
class QMainWindow;
class QWidget;

// The main window's widgets: header, sidebar, the ten page views, the home
// page with its tiles and backup list, the footer, the guide and about
// windows. It lays them out and shows what it is told to; what a click does
// is the navigation's. Widgets are found by their object names.
class PRMainWindowLayout : public QObject
{
    Q_OBJECT

public:
    // The ten views of the main area, one shown at a time.
    enum class Page { Status, Transfer, Backup, Clean, BackupBrowser, Music, CleanLog, SystemLib, App, Home };

    // Builds everything into window; the home page lists backups.
    PRMainWindowLayout(QMainWindow *window, QAbstractItemModel *backups);
    ~PRMainWindowLayout() override;
    // Sets the window's smallest size, once the pages hold their content.
    void fitWindow();

    QWidget *page(Page which) const;
    void showPage(Page which);
    // The page view shown in the main area.
    QWidget *visiblePage() const;
    PRDeviceStatusPage *statusPage() const;

    // The sidebar: the fifteen rows with a device, two without.
    void showDeviceRows(bool connected);
    // Row 1 to 15 lit, 0 for none.
    void styleRows(int highlighted);
    void updateSidebar();
    // The ten home tiles, in the order of homeTiles().
    PRViewButton *tile(std::size_t i) const;

    // The home page: its note (the pairing question stands out), its
    // controls, the row selected in the backup list.
    void setHomeNote(const QString &text, bool asking);
    void setHomeControlsVisible(bool visible);
    int selectedBackupRow() const;
    void selectBackupRow(int row);
    // The list's reset drops the selection without a word: the scan button follows.
    void updateScanButton();

    void openGuide();
    void closeGuide();
    QDialog *aboutWindow() const;

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
    void buildSidebar(QWidget *sidebar);
    void buildHomePage(QAbstractItemModel *backups);
    void buildGuideSheet();
    void buildAboutWindow();
};
