/*
 * Drives the cleaner page. It owns the results, scan, removal, fix, preview and export objects,
 * builds a stacked widget holding the main view, three kind views and the sync-failed view, and
 * turns user requests into removals, previews and exports. Each request goes through m_results,
 * which maps view indexes to file references and reports whether a scan or removal is running;
 * that busy flag gates every removal and the fix. Completion handlers refresh the actions, the
 * status line and the summary head, then re-emit the outcome. Until buildWidgets has run, through
 * buildView or showView, updateActions does nothing.
 */
#include "maintenance/page/prcleanviewcontroller.h"

#include "platform/textformat.h"
#include "filesafety/exportpaths.h"
#include "filesafety/prreveal.h"
#include "maintenance/clean/prcleanexport.h"
#include "maintenance/clean/prcleanfix.h"
#include "maintenance/clean/prcleanpreview.h"
#include "maintenance/clean/prcleanresults.h"
#include "maintenance/icloud/pricloudpane.h"
#include "maintenance/page/prcleankindpane.h"
#include "maintenance/page/prcleansummarypanel.h"
#include "platform/paths.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using Kind = PRCleanFileRef::Kind;

struct PRCleanViewController::Ui
{
    QStackedWidget *stack = nullptr;
    PRiCloudPane *icloud = nullptr;
    PRCleanKindPane *junkPane = nullptr;
    PRCleanKindPane *cachePane = nullptr;
    PRCleanKindPane *cookiePane = nullptr;
    // The five views.
    QWidget *cleanMainView = nullptr;
    QWidget *cleanJunkView = nullptr;
    QWidget *cleanCacheview = nullptr;
    QWidget *cleanCookView = nullptr;
    QWidget *cleanMediaView = nullptr;
    // The failed-sync list.
    QTableView *syncFailedTableView = nullptr;
    QSortFilterProxyModel *syncFailedSorter = nullptr;
    QMenu *syncedMenu = nullptr;
    QAction *cleanSyncedAction = nullptr;
    QAction *cleanAllSyncedAction = nullptr;
    QAction *exportSyncedAction = nullptr;
    QAction *exportAllSyncedAction = nullptr;
    QLabel *statusLab = nullptr;
};

// Member order matters: the results come first because the scan and removal are built on them, and
// the removal comes before the fix, which is handed it. Preview and export are shared pointers so
// background jobs can capture their own copies.
PRCleanViewController::PRCleanViewController(QObject *parent)
    : QObject(parent)
    , m_results(new PRCleanResults(this))
    , m_scan(new PRCleanScan(m_results, this))
    , m_removal(new PRCleanRemoval(m_results, this))
    , m_fix(new PRCleanFix(m_removal, this))
    , m_preview(std::make_shared<PRCleanPreview>())
    , m_export(std::make_shared<PRCleanExport>(m_preview.get()))
    , ui(std::make_unique<Ui>())
{
    // exec blocks until a button is pressed or the box is dismissed. Only an explicit Clean click
    // returns true, so Escape or closing the box keeps the files.
    m_confirm = [this](const QString &question) {
        QMessageBox box(QMessageBox::Warning, QString(), question, QMessageBox::NoButton,
                        m_container ? m_container->window() : nullptr);
        box.setTextFormat(Qt::PlainText);
        QPushButton *yes = box.addButton(tr("Clean"), QMessageBox::AcceptRole);
        QPushButton *no = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        // Enter keeps the files: removing them takes a deliberate click.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    };
    // Non-modal: open returns at once, and the box deletes itself when closed.
    m_notice = [this](const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::Ok,
                                    m_container ? m_container->window() : nullptr);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // Returns the chosen path, or an empty string when cancelled, which exportFiles treats as no
    // export. The dialog starts in the remembered folder with a name proposed from the current
    // time.
    m_chooseFolder = [this] {
        const QString path = QFileDialog::getSaveFileName(
            m_container ? m_container->window() : nullptr, tr("Export"),
            QDir(Paths::dialogFolder()).filePath(PRExportPaths::proposedExportName(QDateTime::currentDateTime())));
        Paths::rememberDialogChoice(path);
        return path;
    };
    m_reveal = [](const QString &folder) { PRReveal::showFolderLater(folder); };
    m_scan->setObjectName(QStringLiteral("scan"));
    m_removal->setObjectName(QStringLiteral("removal"));

    connect(m_scan, &PRCleanScan::scanStarted, this, &PRCleanViewController::updateActions);
    connect(m_scan, &PRCleanScan::scanEnded, this, &PRCleanViewController::onScanEnded);
    // A scan can take a while: the kind views say how far it came.
    connect(m_scan, &PRCleanScan::appsScanned, this, [this](int done, int apps) {
        m_appsScanned = {done, apps};
        showScanCount();
    });
    connect(m_scan, &PRCleanScan::entriesFiled, this, &PRCleanViewController::showScanCount);
    connect(m_removal, &PRCleanRemoval::removalStarted, this, &PRCleanViewController::updateActions);
    connect(m_removal, &PRCleanRemoval::removalEnded, this, &PRCleanViewController::onRemovalEnded);
    connect(m_results, &PRCleanResults::totalsChanged, this, &PRCleanViewController::updateActions);
    connect(m_results, &PRCleanResults::cleared, this, [this] {
        // With -1, openFor scans again for whatever device is asked for next.
        m_scannedDevice = -1;
        // A rescan or the phone leaving: the copies of the old rows go too.
        m_preview->clear();
        for (PRCleanKindPane *pane : {ui->junkPane, ui->cachePane, ui->cookiePane}) {
            if (pane)
                pane->clearPreview();
        }
        updateActions();
    });
}

PRCleanViewController::~PRCleanViewController()
{
    // The lanes cancel the page's jobs and wait for none. The scan and the
    // removal release the results in their destructors, which run (as
    // children) after this body; the results outlive them.
    delete m_fix;
    // The fix, built on the removal, is deleted first, then the removal, then the scan. Explicit
    // deletes set this order instead of leaving it to child destruction.
    delete m_removal;
    delete m_scan;
}

// ------------------------------------------------------------------ views

void PRCleanViewController::buildView(QWidget *container)
{
    // ui->stack doubles as the built flag, so later calls are ignored whatever container they
    // pass.
    if (!ui->stack)
        buildWidgets(container);
}

void PRCleanViewController::showView(QWidget *container)
{
    buildView(container);
    container->show();
    // Every opening returns to the main view, whichever view was last shown.
    showCleanMainView();
    // Read again at every opening: folders come and go in the user's
    // iCloud folder while the application runs.
    if (!ui->icloud->isScanning())
        ui->icloud->ScaniCloudDocumentAndData();
}

void PRCleanViewController::buildWidgets(QWidget *container)
{
    m_container = container;
    auto *layout = qobject_cast<QVBoxLayout *>(container->layout());
    if (!layout)
        layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack fills the page; the status line sits below it and is shared by all five views.
    ui->stack = new QStackedWidget(container);
    layout->addWidget(ui->stack, 1);
    ui->statusLab = new QLabel(container);
    ui->statusLab->setObjectName(QStringLiteral("statusLab"));
    // Plain text, so messages are shown as written and never read as markup.
    ui->statusLab->setTextFormat(Qt::PlainText);
    ui->statusLab->setWordWrap(true);
    ui->statusLab->setContentsMargins(8, 2, 8, 4);
    layout->addWidget(ui->statusLab);

    ui->cleanMainView = new QWidget(ui->stack);
    ui->cleanMainView->setObjectName(QStringLiteral("cleanMainView"));
    auto *main = new QVBoxLayout(ui->cleanMainView);
    main->setContentsMargins(0, 0, 0, 0);
    m_summary = new PRCleanSummaryPanel(ui->cleanMainView);
    main->addWidget(m_summary);
    ui->icloud = new PRiCloudPane(ui->cleanMainView);
    main->addWidget(ui->icloud, 1);

    const auto kindView = [this](const char *name) {
        auto *view = new QWidget(ui->stack);
        view->setObjectName(QLatin1String(name));
        return view;
    };
    ui->cleanJunkView = kindView("cleanJunkView");
    ui->cleanCacheview = kindView("cleanCacheview");
    ui->cleanCookView = kindView("cleanCookView");
    ui->junkPane =
        new PRCleanKindPane(tr("Temp Junk Files"), m_results->JunkTreeController(), ui->cleanJunkView, this);
    ui->cachePane = new PRCleanKindPane(tr("Cache Files"), m_results->CacheTreeController(), ui->cleanCacheview, this);
    ui->cookiePane = new PRCleanKindPane(tr("Cookies & Script Files"), m_results->CookTreeController(),
                                         ui->cleanCookView, this);
    ui->junkPane->setObjectName(QStringLiteral("junkPane"));
    ui->cachePane->setObjectName(QStringLiteral("cachePane"));
    ui->cookiePane->setObjectName(QStringLiteral("cookiePane"));
    ui->cleanMediaView = buildSyncView();

    // Stack order is main, junk, cache, cookie, media. showOnly selects by widget, so the order
    // only decides that the main view shows first.
    for (QWidget *view :
         {ui->cleanMainView, ui->cleanJunkView, ui->cleanCacheview, ui->cleanCookView, ui->cleanMediaView})
        ui->stack->addWidget(view);

    const struct
    {
        PRCleanKindPane *pane;
        Kind kind;
    } panes[] = {{ui->junkPane, Kind::Junk}, {ui->cachePane, Kind::Cache}, {ui->cookiePane, Kind::Cookie}};
    // Each pane's requests are bound to its kind here, so one handler per action serves all three
    // panes.
    for (const auto &[pane, kind] : panes) {
        connect(pane, &PRCleanKindPane::cleanFileRequested, this, [this, kind] { removeFiles(kind); });
        connect(pane, &PRCleanKindPane::cleanDirRequested, this, [this, kind] { removeFolder(kind); });
        connect(pane, &PRCleanKindPane::cleanAllRequested, this, [this, kind] { removeKind(kind); });
        connect(pane, &PRCleanKindPane::exportFileRequested, this, [this, kind] { exportSelected(kind); });
        connect(pane, &PRCleanKindPane::exportDirRequested, this, [this, kind] { exportFolder(kind); });
        connect(pane, &PRCleanKindPane::fileChosen, this,
                [this, kind](const QModelIndex &row) { preview(kind, row); });
    }
    // Runs now that the sync table exists, which is what updateActions waits for.
    updateActions();
}

QWidget *PRCleanViewController::buildSyncView()
{
    auto *view = new QWidget(ui->stack);
    view->setObjectName(QStringLiteral("cleanMediaView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *title = new QLabel(tr("Sync-failed Media"), view);
    QFont head = title->font();
    head.setBold(true);
    title->setFont(head);
    layout->addWidget(title);

    // Sorted through a proxy, so the table's selected indexes are proxy indexes, and they are
    // passed on to m_results that way.
    ui->syncFailedSorter = new QSortFilterProxyModel(this);
    ui->syncFailedSorter->setSourceModel(m_results->syncFailedController());
    ui->syncFailedTableView = new QTableView(view);
    ui->syncFailedTableView->setObjectName(QStringLiteral("syncFailedTableView"));
    ui->syncFailedTableView->setModel(ui->syncFailedSorter);
    ui->syncFailedTableView->setSortingEnabled(true);
    ui->syncFailedTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->syncFailedTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->syncFailedTableView->verticalHeader()->hide();
    ui->syncFailedTableView->horizontalHeader()->setStretchLastSection(true);
    ui->syncFailedTableView->setColumnWidth(0, 240);
    ui->syncFailedTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ui->syncFailedTableView, 1);

    // Each action is owned by this object and calls the given page slot when triggered.
    const auto action = [this](const QString &text, void (PRCleanViewController::*slot)()) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    ui->cleanSyncedAction = action(tr("Clean Selected Files"), &PRCleanViewController::CleanSyncedMediaFile);
    ui->cleanAllSyncedAction = action(tr("Clean All"), &PRCleanViewController::CleanAllSyncedMediaFile);
    ui->exportSyncedAction = action(tr("Export Selected Files"), &PRCleanViewController::ExportTheSyncedFiletoMac);
    ui->exportAllSyncedAction = action(tr("Export All"), &PRCleanViewController::ExportSyncedfilestoMac);
    ui->cleanSyncedAction->setObjectName(QStringLiteral("cleanSyncedAction"));
    ui->cleanAllSyncedAction->setObjectName(QStringLiteral("cleanAllSyncedAction"));
    ui->exportSyncedAction->setObjectName(QStringLiteral("exportSyncedAction"));
    ui->exportAllSyncedAction->setObjectName(QStringLiteral("exportAllSyncedAction"));
    ui->syncedMenu = new QMenu(view);
    ui->syncedMenu->setObjectName(QStringLiteral("syncedMenu"));
    ui->syncedMenu->addActions({ui->cleanSyncedAction, ui->exportSyncedAction});
    // Queued, so the normal states come back after the event that closed the menu, not in the
    // middle of it.
    connect(ui->syncedMenu, &QMenu::aboutToHide, this, &PRCleanViewController::updateActions, Qt::QueuedConnection);
    connect(ui->syncFailedTableView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // menuNeedsUpdate: a click beside the rows leaves every item off; a
        // row outside the selection becomes the selection first.
        const QModelIndex clicked = ui->syncFailedTableView->indexAt(at);
        QItemSelectionModel *selection = ui->syncFailedTableView->selectionModel();
        if (clicked.isValid() && !selection->isSelected(clicked))
            selection->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        for (QAction *item : ui->syncedMenu->actions())
            item->setEnabled(clicked.isValid());
        // Context-menu positions on an item view are in viewport coordinates, hence the mapping
        // through the viewport.
        ui->syncedMenu->popup(ui->syncFailedTableView->viewport()->mapToGlobal(at));
    });
    connect(ui->syncFailedTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRCleanViewController::updateActions);

    auto *buttons = new QHBoxLayout;
    for (QAction *a :
         {ui->cleanSyncedAction, ui->cleanAllSyncedAction, ui->exportSyncedAction, ui->exportAllSyncedAction}) {
        auto *button = new QToolButton(view);
        button->setDefaultAction(a);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return view;
}

// Before the widgets are built, view is null and only the status line is refreshed; the line's
// visibility depends on which view is current.
void PRCleanViewController::showOnly(QWidget *view)
{
    if (ui->stack && view)
        ui->stack->setCurrentWidget(view);
    updateStatusLine();
}

void PRCleanViewController::showCleanMainView()
{
    showOnly(ui->cleanMainView);
}

void PRCleanViewController::showCleanJunkView()
{
    showOnly(ui->cleanJunkView);
}

void PRCleanViewController::showCleanCacheview()
{
    showOnly(ui->cleanCacheview);
}

void PRCleanViewController::showCleanCookView()
{
    showOnly(ui->cleanCookView);
}

void PRCleanViewController::showCleanMediaView()
{
    showOnly(ui->cleanMediaView);
}

// Anything that is not one of the four other views, including having no stack yet, counts as Main.
PRCleanViewController::View PRCleanViewController::currentView() const
{
    const QWidget *view = ui->stack ? ui->stack->currentWidget() : nullptr;
    if (view && view == ui->cleanJunkView)
        return View::Junk;
    if (view && view == ui->cleanCacheview)
        return View::Cache;
    if (view && view == ui->cleanCookView)
        return View::Cookie;
    if (view && view == ui->cleanMediaView)
        return View::Media;
    return View::Main;
}

QString PRCleanViewController::lastMessage() const
{
    return ui->statusLab ? ui->statusLab->text() : QString();
}

void PRCleanViewController::refreshOutlineView()
{
    for (PRCleanKindPane *pane : {ui->junkPane, ui->cachePane, ui->cookiePane}) {
        if (pane)
            pane->refreshOutlineView();
    }
}

// SyncFailed has no pane, so callers check for null.
PRCleanKindPane *PRCleanViewController::paneOf(Kind kind) const
{
    switch (kind) {
    case Kind::Junk: return ui->junkPane;
    case Kind::Cache: return ui->cachePane;
    case Kind::Cookie: return ui->cookiePane;
    case Kind::SyncFailed: return nullptr;
    }
    return nullptr;
}

void PRCleanViewController::updateActions()
{
    // Returns until buildWidgets has made the sync table, which happens after the three panes
    // exist, so paneOf never yields null in the loop below.
    if (!ui->syncFailedTableView)
        return;
    const bool idle = !m_results->isBusy();
    for (const Kind kind : {Kind::Junk, Kind::Cache, Kind::Cookie})
        paneOf(kind)->setKindState(m_results->fileNumber(kind) > 0, idle);
    const bool rows = m_results->syncFailedController()->size() > 0;
    const bool selected = ui->syncFailedTableView->selectionModel()->hasSelection();
    // Clean and fix need the cleaner idle, while export only needs no export running. For example,
    // during a removal with rows selected, Export Selected stays on and Clean Selected goes off.
    ui->cleanSyncedAction->setEnabled(idle && selected);
    ui->cleanAllSyncedAction->setEnabled(idle && rows);
    ui->exportSyncedAction->setEnabled(selected && !m_exporting);
    ui->exportAllSyncedAction->setEnabled(rows && !m_exporting);
    if (m_summary)
        m_summary->setFixEnabled(idle && m_results->totalFileNumber() > 0);
}

// Writing any message hands the line back from the head, so it becomes visible on every view, the
// main view included.
void PRCleanViewController::tell(const QString &text)
{
    if (ui->statusLab)
        ui->statusLab->setText(text);
    setHeadTells(false);
}

void PRCleanViewController::setHeadTells(bool on)
{
    m_headTells = on;
    updateStatusLine();
}

// Hidden only while the head speaks and the main view is shown, because the summary head carries
// the message there; on the other views the line stays visible.
void PRCleanViewController::updateStatusLine()
{
    if (ui->statusLab)
        ui->statusLab->setVisible(!(m_headTells && ui->stack->currentWidget() == ui->cleanMainView));
}

// ------------------------------------------------------------------- scan

bool PRCleanViewController::showPhoneClean(int deviceId)
{
    // Busy covers both a scan and a removal, and the message names which one is running.
    if (m_results->isBusy()) {
        tell(m_scan->isRunning() ? tr("The cleaner is already scanning the device.")
                                 : tr("Wait until the cleaning in progress has ended."));
        return false;
    }
    // A false return from the scan is treated as no device to scan.
    if (!m_scan->showPhoneClean(deviceId)) {
        showNoDevice();
        return false;
    }
    if (m_summary)
        m_summary->showScanView();
    // Reset so the count line does not show the previous scan's app totals.
    m_appsScanned = {0, 0};
    // The kind views have no head: their status line says a scan runs.
    tell(tr("Analyzing your iDevice. Please waiting...."));
    // Must follow tell, which clears the flag; on the main view the line then hides behind the
    // head's own text.
    setHeadTells(true);
    return true;
}

// Returns true only when a new scan was started; a negative id means no phone.
bool PRCleanViewController::openFor(int deviceId)
{
    if (deviceId < 0) {
        // What a phone that left had found went with it.
        if (!m_results->isBusy())
            showNoDevice();
        return false;
    }
    // A scan or a removal under way, or a finished scan of this phone: the
    // page shows it as it is.
    if (m_results->isBusy() || m_scannedDevice == deviceId)
        return false;
    return showPhoneClean(deviceId);
}

void PRCleanViewController::showNoDevice()
{
    const QString text = tr("No iPhone is connected. Connect one to find the temporary, cache and cookie files "
                            "its apps keep.");
    // Offers neither Scan Again nor the totals, because there is nothing to scan.
    if (m_summary)
        m_summary->showScanMessage(text, false, false);
    tell(text);
    setHeadTells(true);
}

void PRCleanViewController::showScanCount()
{
    // Only while a scan runs, so a late entriesFiled after the end does not overwrite the final
    // message.
    if (!ui->statusLab || !m_scan->isRunning())
        return;
    const QString found = tr("%n file(s) (%1) found so far", nullptr, int(m_results->totalFileNumber()))
                              .arg(TextFormat::sizeText(m_results->totalFileSize()));
    const auto [done, apps] = m_appsScanned;
    // With apps 12 and done 3, this reads "Analyzing your iDevice: 3 of 12 app(s) read;" followed
    // by the found text. Before the first appsScanned report, apps is 0 and the shorter form is
    // used.
    ui->statusLab->setText(apps > 0 ? tr("Analyzing your iDevice: %1 of %n app(s) read; %2.", nullptr, apps)
                                      .arg(QLocale().toString(done), found)
                                : tr("Analyzing your iDevice: %1.").arg(found));
}

void PRCleanViewController::onScanEnded(const PRCleanScanReport &report)
{
    updateActions();
    if (report.finished) {
        // Remembering the device makes openFor leave the finished results in place for the same
        // phone.
        m_scannedDevice = m_scan->cleanDevice();
        // The head shows the summary; what the scan could not read stays
        // told below it.
        tell(report.reason);
    } else {
        const QString why = report.reason.isEmpty() ? tr("The scan stopped before its end.") : report.reason;
        if (m_summary)
            m_summary->showScanMessage(why, !report.deviceGone, m_results->totalFileNumber() > 0);
        tell(why);
        setHeadTells(true);
    }
    Q_EMIT scanEnded(report);
    // scanCutShort follows scanEnded and carries the report's own reason, which may be empty.
    if (!report.finished)
        Q_EMIT scanCutShort(report.reason);
}

void PRCleanViewController::deviceRemoved(int deviceId)
{
    // Only the phone whose results are shown matters; other devices leaving are ignored.
    if (m_results->cleanDevice().deviceId != deviceId)
        return;
    // The jobs of the phone ended already (the registry cancelled them); a
    // preview on its way is not shown.
    m_previewLane.newGeneration();
    m_results->deviceLeft(deviceId);
}

// ---------------------------------------------------------------- removal

QModelIndexList PRCleanViewController::selectedFileRows(Kind kind) const
{
    // Sync-failed rows come straight from the page's table, while kind rows come from the pane
    // already sorted in view order.
    if (kind == Kind::SyncFailed)
        return ui->syncFailedTableView ? ui->syncFailedTableView->selectionModel()->selectedRows() : QModelIndexList();
    const PRCleanKindPane *pane = paneOf(kind);
    return pane ? pane->selectedFileIndexes() : QModelIndexList();
}

void PRCleanViewController::removeFiles(Kind kind)
{
    const QModelIndexList rows = selectedFileRows(kind);
    // No selection means no request.
    if (!rows.isEmpty())
        startRemoval(m_results->requestForFiles(rows));
}

void PRCleanViewController::removeFolder(Kind kind)
{
    PRCleanKindPane *pane = paneOf(kind);
    const QModelIndex folder = pane ? pane->selectedFolderIndex() : QModelIndex();
    if (!folder.isValid())
        return;
    startRemoval(m_results->requestForFolder(folder));
}

void PRCleanViewController::removeKind(Kind kind)
{
    startRemoval(m_results->requestForKind(kind));
}

// The checks run in order: empty request, busy cleaner, confirmation when the request needs it,
// then start. A false start is reported as the device having left.
void PRCleanViewController::startRemoval(const PRCleanRemovalRequest &request)
{
    if (request.isEmpty())
        return;
    if (m_results->isBusy()) {
        tell(tr("Wait until the scan or the cleaning in progress has ended."));
        return;
    }
    if (PRCleanRemoval::needsConfirmation(request) && !m_confirm(PRCleanRemoval::confirmationText(request)))
        return;
    if (!m_removal->start(request))
        tell(tr("Nothing was removed: the device the files were found on is no longer connected."));
}

// Unlike startRemoval, this always asks for confirmation. It returns true only when the fix
// started, and it refreshes the actions at once to match.
bool PRCleanViewController::startFix()
{
    const PRCleanRemovalRequest all = m_results->requestForAll();
    if (all.isEmpty()) {
        tell(tr("There is nothing to clean."));
        return false;
    }
    if (m_results->isBusy()) {
        tell(tr("Wait until the scan or the cleaning in progress has ended."));
        return false;
    }
    if (!m_confirm(PRCleanRemoval::confirmationText(all)))
        return false;
    if (!m_fix->CleanAlliPhoneFiles(all)) {
        tell(tr("Nothing was removed: the device the files were found on is no longer connected."));
        return false;
    }
    updateActions();
    return true;
}

void PRCleanViewController::onRemovalEnded(const PRCleanRemovalReport &report)
{
    updateActions();
    // A preview of a file removed goes with it: a kind whose rows are no
    // longer chosen shows none (a preview on its way is dropped).
    m_previewLane.newGeneration();
    for (const Kind kind : {Kind::Junk, Kind::Cache, Kind::Cookie})
        if (PRCleanKindPane *pane = paneOf(kind); pane && pane->selectedFileIndexes().isEmpty())
            pane->clearPreview();
    const QString text = PRCleanRemoval::reportText(report);
    // The fix tells its result in the head of the main view; the kind
    // views' line says the same, never what an earlier removal did.
    if (report.scope == PRCleanRemovalRequest::Scope::Fix) {
        // The fix's result goes straight into the line instead of through tell, so the head keeps
        // speaking, and removalEnded is not emitted for it.
        if (ui->statusLab)
            ui->statusLab->setText(text);
        setHeadTells(true);
        return;
    }
    tell(text);
    Q_EMIT removalEnded(report, text);
}

// The named slots bind a kind to the shared handlers: selected files, selected folder, or the
// whole kind.
void PRCleanViewController::CleanJunkFile()
{
    removeFiles(Kind::Junk);
}

void PRCleanViewController::CleanCacheFile()
{
    removeFiles(Kind::Cache);
}

void PRCleanViewController::CleanCookieFile()
{
    removeFiles(Kind::Cookie);
}

void PRCleanViewController::CleanJunkDirFile()
{
    removeFolder(Kind::Junk);
}

void PRCleanViewController::cleanCacheDirFile()
{
    removeFolder(Kind::Cache);
}

void PRCleanViewController::CleanCookieDirFile()
{
    removeFolder(Kind::Cookie);
}

void PRCleanViewController::CleanAllJunkFiles()
{
    removeKind(Kind::Junk);
}

void PRCleanViewController::cleanAllCacheFiles()
{
    removeKind(Kind::Cache);
}

void PRCleanViewController::CleanAllCookieFiles()
{
    removeKind(Kind::Cookie);
}

void PRCleanViewController::CleanSyncedMediaFile()
{
    removeFiles(Kind::SyncFailed);
}

void PRCleanViewController::CleanAllSyncedMediaFile()
{
    removeKind(Kind::SyncFailed);
}

// ---------------------------------------------------------------- preview

void PRCleanViewController::preview(Kind kind, const QModelIndex &row)
{
    // Reuses the removal request's row-to-file mapping; anything other than exactly one file ends
    // here.
    const PRCleanRemovalRequest chosen = m_results->requestForFiles({row});
    if (chosen.files.size() != 1)
        return;
    const PRCleanFileRef ref = chosen.files.first();
    const PRCleanDevice device = m_results->cleanDevice();
    // A newer choice makes this one moot before it asks the phone.
    m_previewLane.newGeneration();
    m_previewLane.start(
        device.deviceId,
        [previews = m_preview, device, ref](devjobs::JobControl &job) {
            return previews->CacheFilePreivewOnThread(device, ref, job);
        },
        [this, kind](PRCleanPreview::Result result, const devjobs::JobError &error) {
            // When the phone is gone and nothing was copied, the result is turned into DeviceGone
            // with the device-gone message.
            if (error.is(devjobs::JobError::Kind::PhoneGone) && !result.copied()) {
                result.status = PRCleanPreview::Status::DeviceGone;
                result.message = PRCleanExport::deviceGoneText();
            }
            if (PRCleanKindPane *pane = paneOf(kind)) {
                // A copied file, or one with NoPicture status, is shown, falling back to the
                // document icon when the image is null; any other status clears the preview.
                if (result.copied() || result.status == PRCleanPreview::Status::NoPicture)
                    pane->showPreview(result.image, QStringLiteral("document"));
                else
                    pane->clearPreview();
            }
            if (!result.message.isEmpty())
                tell(result.message);
            Q_EMIT previewShown(result.localPath);
        });
}

// ----------------------------------------------------------------- export

void PRCleanViewController::exportFiles(const PRCleanFileRefs &rows, bool mirrored)
{
    // One export at a time. An empty list or a cancelled dialog leaves everything as it was.
    if (rows.isEmpty() || m_exporting)
        return;
    const QString exportPath = m_chooseFolder();
    if (exportPath.isEmpty())
        return;
    const PRCleanDevice device = m_results->cleanDevice();
    // Set before updateActions so both export actions of the sync view turn off while the job
    // runs.
    m_exporting = true;
    updateActions();
    tell(tr("Exporting %n file(s)...", nullptr, int(rows.size())));
    // The exporter reads the previews' copies: both stay while the job runs.
    m_exportLane.start(
        device.deviceId,
        [exporter = m_export, previews = m_preview, device, rows, exportPath, mirrored](devjobs::JobControl &job) {
            // Folder and whole-list exports pass mirrored true and use the folder method; selected
            // files pass false.
            return mirrored ? exporter->ExportCacheFilesToMacThread(device, rows, exportPath, job)
                            : exporter->ExportTheCacheFileToMacThread(device, rows, exportPath, job);
        },
        [this, rows, exportPath](PRCleanExportReport report, const devjobs::JobError &error) {
            if (error.is(devjobs::JobError::Kind::PhoneGone) && report.written == 0) {
                // Its phone left before the job began.
                report.deviceGone = true;
                report.failed = int(rows.size());
                report.exportPath = exportPath;
                report.message = PRCleanExport::deviceGoneText();
            }
            m_exporting = false;
            updateActions();
            // If the report is ok, the text is "N file(s) exported."; otherwise it is the report's
            // own message, or the partial-copy text when that message is empty.
            const QString text = report.ok()
                ? tr("%n file(s) exported.", nullptr, report.written)
                : (report.message.isEmpty() ? tr("%n file(s) exported; some could not be copied.", nullptr,
                                                 report.written)
                                            : report.message);
            tell(text);
            // The folder is revealed only when something was written.
            if (report.written > 0)
                m_reveal(report.exportPath);
            Q_EMIT exportEnded(report.ok(), text);
        });
}

void PRCleanViewController::exportSelected(Kind kind)
{
    // Selected rows become file references through the same request the removal uses, so export
    // and removal act on the same files.
    exportFiles(m_results->requestForFiles(selectedFileRows(kind)).files, false);
}

void PRCleanViewController::exportFolder(Kind kind)
{
    PRCleanKindPane *pane = paneOf(kind);
    const QModelIndex folder = pane ? pane->selectedFolderIndex() : QModelIndex();
    if (folder.isValid())
        exportFiles(m_results->requestForFolder(folder).files, true);
}

// The named entry points bind a kind to exportSelected or exportFolder.
void PRCleanViewController::ExportTheJunkFiletoMac()
{
    exportSelected(Kind::Junk);
}

void PRCleanViewController::ExportJunkFilestoMac()
{
    exportFolder(Kind::Junk);
}

void PRCleanViewController::ExportTheCacheFileToMac()
{
    exportSelected(Kind::Cache);
}

void PRCleanViewController::ExportCacheFilesToMac()
{
    exportFolder(Kind::Cache);
}

void PRCleanViewController::ExportTheCookieFiletoMac()
{
    exportSelected(Kind::Cookie);
}

void PRCleanViewController::ExportCookieFilestoMac()
{
    exportFolder(Kind::Cookie);
}

void PRCleanViewController::ExportTheSyncedFiletoMac()
{
    exportSelected(Kind::SyncFailed);
}

void PRCleanViewController::ExportSyncedfilestoMac()
{
    // Exports every sync-failed file, with mirrored set as for a folder export.
    exportFiles(m_results->requestForKind(Kind::SyncFailed).files, true);
}
