#pragma once

#include "backup/backupscanner.h"
#include "backup/nodes/prtreenodes.h"
#include "platform/releasequeue.h"
#include "results/pagetimings.h"
#include "results/prexportrun.h"
#include "results/prresultcategories.h"
#include "results/prresultcategory.h"
#include "results/prresultexport.h"
#include "results/prresulthelpsheets.h"
#include "results/prresultpagehost.h"
#include "results/prresultpreviews.h"
#include "results/prtreecontroller.h"
#include "results/prtreemodels.h"
#include "widgets/recordmodels.h"
#include "results/resultfeed.h"
#include "results/resultintake.h"
#include "results/resultsearch.h"
#include "results/resultsorting.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class NotificationCenter;

// The results page: receives the records of a scan, shows its progress and
// counts, lets the user pick another backup, and lists the records by kind.
// The records by category, the export and the help are parts of the page,
// each a class of its own.
//
// While a scan runs the scan thread hands its records and index entries to
// the page's feed, whose workers file them into the intake and the file
// tree; nothing else reads those until the scan's end has been shown (the
// controls that show records stay disabled). Everything on screen changes on
// the GUI thread: progress and counts arrive there coalesced, and the scan
// end as one queued call that names its scan, once all before it is filed.
class PRResultViewController : public QWidget, public ScanFinishListener
{
    Q_OBJECT

public:
    using Category = PRResultCategory;

    explicit PRResultViewController(PRResultPageHost &host, NotificationCenter &nc, QWidget *parent = nullptr);
    ~PRResultViewController() override;

    // Puts the page into parent and resets it for a new scan.
    void showView(QWidget *parent);
    // The scan the page now shows (on the thread that started it).
    void scanStarted(quint64 generation) override;
    // On the scan thread when a scan has run all its steps: the end is
    // posted to the GUI thread, never waited for there. An end that is not
    // the scan the page shows is dropped.
    void ScanThreadFinish(quint64 generation) override;
    // The end of the scan the page shows, for a feed without a scanner.
    void ScanThreadFinish() { ScanThreadFinish(m_scanGeneration.load()); }
    // Ends still on their way are dropped: the application is quitting.
    void setShuttingDown();
    // The start of the scan the page was reset for was refused: the page
    // shows no progress, its pop-up and home are usable, and it says why.
    void scanRefused();

    // The backup pop-up's action.
    void actSelectBackUpBtn(int index);
    // The host read its backup list again: the pop-up lists it as it is.
    void backupListChanged();
    void actHome();
    // Empties the record arrays and the tables. The records are freed on
    // another thread, after this returns.
    void releaseUIMemory();
    // Waits until the records of earlier scans are freed.
    void waitReleased() { m_releases.waitIdle(); }

    // The page's parts.
    PRResultCategories &categories() const;
    PRResultExport &exporter() const;
    PRResultHelpSheets &help() const;

    // Read after the scan's end only (the scan thread fills it meanwhile).
    const PRResultIntake &intake() const { return m_intake; }
    const PRTreeController &backupTree() const { return m_tree; }
    quint64 backupfiles() const { return m_backupfiles; }
    int currentSelect() const { return m_currentSelect; }
    bool scanFinished() const { return m_scanFinished; }
    // Where the page's time went since its reset for the scan shown.
    const PRPageTimings &timings() const { return m_timings; }

    static QUrl supportUrl();

Q_SIGNALS:
    // The scan has ended and the page shows its results.
    void scanEnded();
    // A search's results are shown.
    void searchShown(int matches);
    // An export has ended (its sheet is closed, its failures shown).
    void exportEnded(const PRExportRun::Result &result);
    // The conversation picture was written (empty path when it failed).
    void conversationPictureSaved(const QString &path);

private:
    struct Ui;
    struct Pending
    {
        bool scheduled = false;
        bool hasProgress = false;
        int progress = 0;
        QStringList summary;
    };

    void buildPage();
    QWidget *buildScanPane();
    void registerObservers();
    void schedulePendingLocked();
    void applyPending();
    void ScanFinishOnMainThread(quint64 generation);
    // The page's state once its scan has ended: its controls, and the
    // records to browse.
    void showScanEnd();
    void showScanControls();
    void setSummaryLabels(const QStringList &texts);
    // Lists the backups in the pop-up, the one shown current; false when
    // there is none.
    bool fillBackupPopUp();
    void showNoBackup();
    // Detaches every view from the records, the file tree and the intake,
    // and hands them to the release queue. Call when the feed is idle.
    void releaseResults();
    static bool backupIsEncrypted(const QString &folder);

    PRResultPageHost &m_host;
    NotificationCenter &m_nc;
    // Frees the records of earlier scans; it outlives every member that
    // holds records.
    ReleaseQueue m_releases;
    PRResultIntake m_intake;
    PRPageTimings m_timings;
    // Filed by the feed's workers while a scan runs; shown after its end.
    PRTreeController m_tree;
    std::atomic<quint64> m_backupfiles{0};
    int m_currentSelect = 0;
    bool m_scanFinished = false;
    // The page was reset for a scan whose start was refused.
    bool m_startRefused = false;
    std::mutex m_pendingMutex;
    Pending m_pending;
    std::atomic<bool> m_shuttingDown{false};
    // The generation of the scan shown; an end of another one is stale.
    std::atomic<quint64> m_scanGeneration{0};
    // Files the scan's records into m_intake and m_tree beside the scan.
    std::unique_ptr<PRResultFeed> m_feed;
    std::unique_ptr<Ui> ui;
};
