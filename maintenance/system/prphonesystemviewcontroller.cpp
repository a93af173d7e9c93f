/*
 * Builds and drives the phone's system-files page: an outline of the phone's folders, a sorted
 * table of the chosen folder's entries and a preview pane beside them. LookupSystemTree starts a
 * walk job whose batches stream into the outline through fileBatch, and the finish handler either
 * keeps the whole tree or drops it with forget. Export, delete, add and preview go through the
 * PRBrowserController, which runs them as device jobs against the bound phone. The page keeps the
 * bound phone, the walk flags and a generation counter; forget clears all of them together when
 * the phone changes, leaves or a walk is cut short.
 */
#include "maintenance/system/prphonesystemviewcontroller.h"

#include "filebrowser/prbrowsercontroller.h"
#include "filesafety/exportpaths.h"
#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "filebrowser/prbrowserpreview.h"
#include "pathtree/prpathfiletablemodel.h"
#include "pathtree/prsystemlibtreecontroller.h"
#include "platform/notificationcenter.h"
#include "platform/paths.h"
#include "platform/plaintext.h"
#include "platform/regularfile.h"
#include "widgets/prmoviepreview.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// The delete question's text; RemoveTheFiles passes it through tr() each time it asks, so the
// translation is looked up at use.
const QString PRPhoneSystemViewController::kDeleteQuestion =
    QStringLiteral("Are you sure you want to permanently delete the selected file(s) from your device?");
// Shown under the question; deleteQuestionBox passes it through PlainText::markup before setting
// it.
const QString PRPhoneSystemViewController::kDeleteInformative = QStringLiteral(
    "CAUTION: Only advanced users should delete files. Because device databases manage many files types, includes "
    "photos and videos, deleting files may lead to unexpected results.");

namespace {

// The last part of a path: "/a/b.jpg" gives "b.jpg", a path without a slash comes back whole, and
// a path ending in '/' gives an empty name.
QString lastName(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// The folder part of a path: "/a/b.jpg" gives "/a"; "/b.jpg" (cut at 0) and "b.jpg" (no slash, cut
// -1) both give "/".
QString parentPath(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

} // namespace

// The page's widgets and models; the widgets belong to m_view's child tree and the models to the
// page, so none is deleted by hand.
struct PRPhoneSystemViewController::Ui
{
    QWidget *showTableView = nullptr;
    QWidget *showPreview = nullptr;
    QLabel *showImageView = nullptr;
    PRMoviePreview *showMovView = nullptr;
    QTreeView *theOutlineView = nullptr;
    QTableView *theTableView = nullptr;
    PRSystemLibTreeController *libTreeController = nullptr;
    PRPathFileTableModel *libFileController = nullptr;
    QSortFilterProxyModel *libFileSorter = nullptr;
    QProgressBar *progressor = nullptr;
    QLabel *scanImageView = nullptr;
    QLabel *infolab = nullptr;
    QLabel *statusLab = nullptr;
    // Says so while the page holds no phone.
    QLabel *noPhoneLab = nullptr;
    QMenu *outlineViewMenu = nullptr;
    QMenu *rightDownMenu = nullptr;
};

// Installs the default hooks, then creates the models before buildView (the views are given them
// there) and builds the menus after it (they need m_view and the two item views); the naming runs
// last because it needs every pointer set.
PRPhoneSystemViewController::PRPhoneSystemViewController(QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
{
    // exec() runs a nested event loop until the box closes; only a click on the AcceptRole button
    // answers true, so Escape, Cancel or closing the box answers false.
    m_confirm = [this](const QString &question, const QString &informative) {
        const std::unique_ptr<QMessageBox> box =
            deleteQuestionBox(m_view ? m_view->window() : nullptr, question, informative);
        box->exec();
        return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
    };
    // A non-modal box that deletes itself when closed; plain text so a file name from the phone is
    // never read as markup.
    m_notice = [this](const PhoneNotice &notice) {
        auto *box = new QMessageBox(notice.ok ? QMessageBox::Information : QMessageBox::Warning, notice.title,
                                    notice.text, QMessageBox::Ok,
                                    m_view ? m_view->window() : nullptr);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    m_reveal = [](const QString &folder) { PRReveal::showFolderLater(folder); };
    // The movie view may be absent, so the call is guarded.
    m_openMovie = [this](const QString &path) {
        if (ui->showMovView)
            ui->showMovView->setMovie(path);
    };
    m_browser = new PRBrowserController(this);
    // These forward to the page's hooks as they are at the moment of the call, so a hook changed
    // later is still the one used, and a cleared hook makes the browser silent.
    m_browser->setNotice([this](const PhoneNotice &notice) {
        if (m_notice)
            m_notice(notice);
    });
    m_browser->setReveal([this](const QString &folder) {
        if (m_reveal)
            m_reveal(folder);
    });
    // The browser's status goes to the status line; its actionEnded is re-emitted as the page's
    // own signal.
    connect(m_browser, &PRBrowserController::statusChanged, this, &PRPhoneSystemViewController::updateStatus);
    connect(m_browser, &PRBrowserController::actionEnded, this, &PRPhoneSystemViewController::actionEnded);
    // The table model reads its rows from the tree controller, and the sorter stands in front of
    // it, so any table row must be mapped through the sorter (see selectedFiles).
    ui->libTreeController = new PRSystemLibTreeController(this);
    ui->libFileController = new PRPathFileTableModel(ui->libTreeController, this);
    ui->libFileSorter = new QSortFilterProxyModel(this);
    ui->libFileSorter->setSourceModel(ui->libFileController);
    buildView();
    buildMenus();
    connect(ui->libTreeController, &PRPathTreeController::refreshOutlineView, this,
            &PRPhoneSystemViewController::refreshOutlineView);

    // Every object is named so the window and other code can find it by name; every pointer here
    // must already be set, as setObjectName is called on each without a check.
    const struct
    {
        QObject *object;
        const char *name;
    } named[] = {
        {ui->showTableView, "showTableView"},
        {ui->showPreview, "showPreview"},
        {ui->showImageView, "showImageView"},
        {ui->showMovView, "showMovView"},
        {ui->theOutlineView, "theOutlineView"},
        {ui->theTableView, "theTableView"},
        {ui->libTreeController, "libTreeController"},
        {ui->libFileController, "libFileController"},
        {ui->libFileSorter, "libFileSorter"},
        {ui->progressor, "progressor"},
        {ui->scanImageView, "scanImageView"},
        {ui->infolab, "infolab"},
        {ui->statusLab, "statusLab"},
        {ui->outlineViewMenu, "outlineViewMenu"},
        {ui->rightDownMenu, "rightDownMenu"},
    };
    for (const auto &[object, name] : named)
        object->setObjectName(QLatin1String(name));
}

PRSystemLibTreeController *PRPhoneSystemViewController::GetLibTreeController() const
{
    return ui->libTreeController;
}

// The box starts with no standard buttons; its only accepting button is the one added with
// AcceptRole, which m_confirm tests for. The caller owns the returned box.
std::unique_ptr<QMessageBox> PRPhoneSystemViewController::deleteQuestionBox(QWidget *parent, const QString &question,
                                                                           const QString &informative)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), question, QMessageBox::NoButton, parent);
    // Either may name what the phone called its files.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(PlainText::markup(informative));
    box->addButton(tr("Deleted"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // A delete is never the answer of a stray Enter.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

// sp and m_openPanel are parented to the window, not to the page, so they are deleted here;
// deleting a null pointer does nothing.
PRPhoneSystemViewController::~PRPhoneSystemViewController()
{
    // The lanes cancel the page's jobs and wait for none.
    delete sp;
    delete m_openPanel;
    // The view uses this page's models and hooks: it goes with the page.
    delete m_view;
}

// -- The view ------------------------------------------------------------------------------

void PRPhoneSystemViewController::buildView()
{
    // Made without a parent; showPhoneSystemView puts it into a page's layout, and the destructor
    // deletes it wherever it sits.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("SystemLibView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(8, 8, 8, 8);
    // showScanning shows this label exactly while m_theDevice is below zero.
    ui->noPhoneLab = new QLabel(tr("No iPhone is connected."), m_view);
    ui->noPhoneLab->setObjectName(QStringLiteral("noPhoneLab"));
    ui->noPhoneLab->setAlignment(Qt::AlignCenter);
    QFont big = ui->noPhoneLab->font();
    big.setPointSize(big.pointSize() + 4);
    ui->noPhoneLab->setFont(big);
    layout->addWidget(ui->noPhoneLab);

    ui->showTableView = new QWidget(m_view);
    auto *browser = new QVBoxLayout(ui->showTableView);
    browser->setContentsMargins(0, 0, 0, 0);

    ui->theOutlineView = new QTreeView(ui->showTableView);
    ui->theOutlineView->setModel(ui->libTreeController);
    ui->theOutlineView->setHeaderHidden(true);
    ui->theOutlineView->setUniformRowHeights(true);
    ui->theOutlineView->setIconSize(QSize(18, 18));
    ui->theOutlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    // One point smaller than the default but never below 8: 13 becomes 12, 8 and 7 both become 8.
    QFont small = ui->theOutlineView->font();
    small.setPointSize(qMax(small.pointSize() - 1, 8));
    ui->theOutlineView->setFont(small);
    ui->theOutlineView->setMinimumWidth(200);
    // Connected after setModel, because setModel replaces the view's selection model; connecting
    // first would listen to the old one.
    connect(ui->theOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRPhoneSystemViewController::outlineViewSelectionDidChange);

    ui->theTableView = new QTableView(ui->showTableView);
    ui->theTableView->setModel(ui->libFileSorter);
    ui->theTableView->setSortingEnabled(true);
    // Column -1 leaves the rows in the model's own order until a header click or a menu item sorts
    // them.
    ui->theTableView->sortByColumn(-1, Qt::AscendingOrder);
    // Whole rows with extended selection, so selectedFiles can read selectedRows() for column 0.
    ui->theTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->theTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->theTableView->verticalHeader()->hide();
    ui->theTableView->horizontalHeader()->setStretchLastSection(true);
    ui->theTableView->setFont(small);
    ui->theTableView->setColumnWidth(0, 240);
    ui->theTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Again after setModel, for the same reason as the outline's connection.
    connect(ui->theTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRPhoneSystemViewController::tableViewSelectionDidChange);

    ui->showPreview = new QWidget(ui->showTableView);
    auto *preview = new QVBoxLayout(ui->showPreview);
    preview->setContentsMargins(0, 0, 0, 0);
    // The image label and the movie view share the pane; showPicture, showMovie and showTypeIcon
    // keep exactly one of them visible.
    ui->showImageView = new QLabel(ui->showPreview);
    ui->showImageView->setAlignment(Qt::AlignCenter);
    ui->showImageView->setMinimumSize(180, 180);
    ui->showImageView->setFrameShape(QFrame::StyledPanel);
    ui->showMovView = new PRMoviePreview(ui->showPreview);
    preview->addWidget(ui->showImageView, 1);
    preview->addWidget(ui->showMovView, 1);

    auto *split = new QSplitter(Qt::Horizontal, ui->showTableView);
    split->addWidget(ui->theOutlineView);
    split->addWidget(ui->theTableView);
    split->addWidget(ui->showPreview);
    // Stretch 2:4:2, so the table takes half of any width the splitter gives out.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 2);
    browser->addWidget(split, 1);
    layout->addWidget(ui->showTableView, 1);

    // The walk's progress line; the browser takes its room once it ends.
    auto *progressLine = new QHBoxLayout;
    ui->progressor = new QProgressBar(m_view);
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    ui->progressor->setRange(0, 0);
    ui->progressor->setMaximumWidth(160);
    ui->scanImageView = new QLabel(m_view);
    ui->scanImageView->setPixmap(
        imageNamed(QStringLiteral("filesystem")).scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->infolab = new QLabel(tr("Reading the files of the iPhone..."), m_view);
    progressLine->addWidget(ui->progressor);
    progressLine->addWidget(ui->scanImageView);
    progressLine->addWidget(ui->infolab, 1);
    layout->addLayout(progressLine);

    ui->statusLab = new QLabel(m_view);
    // Plain text, since status messages may hold file names from the phone.
    ui->statusLab->setTextFormat(Qt::PlainText);
    ui->statusLab->setWordWrap(true);
    layout->addWidget(ui->statusLab);

    // Hides the progress line; with no phone bound yet, the no-phone label shows.
    showScanning(false);
    ui->showImageView->show();
    ui->showMovView->hide();
}

// The table menu's actions, separators included, are appended to m_rightDownItems in the order
// they are added, so their indices must match the RightDownItem enum (asserted below) and
// menuNeedsUpdate's separator indices.
void PRPhoneSystemViewController::buildMenus()
{
    ui->rightDownMenu = new QMenu(m_view);
    // slot is either a member function or a lambda; connect accepts both, and triggered's checked
    // argument is dropped for slots that take none.
    const auto item = [this](const QString &text, auto slot) {
        QAction *a = ui->rightDownMenu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        m_rightDownItems.append(a);
    };
    // Separators are kept as items so that later indices count them.
    const auto separator = [this] { m_rightDownItems.append(ui->rightDownMenu->addSeparator()); };
    // Returns a closure per column; the menu always sorts ascending.
    const auto sortBy = [this](int column) {
        return [this, column] { ui->theTableView->sortByColumn(column, Qt::AscendingOrder); };
    };
    item(tr("Select All"), &PRPhoneSystemViewController::SelecteAllFile);
    item(tr("Deselect All"), &PRPhoneSystemViewController::UnSelecteAllFile);
    separator();
    item(tr("Export to Folder..."), &PRPhoneSystemViewController::ExportTheFileToMac);
    item(tr("Export to Documents"), &PRPhoneSystemViewController::ExportTheFileToDocument);
    separator();
    // Runs the preview again for the current selection, which also retries a copy that did not
    // finish.
    item(tr("Preview"), &PRPhoneSystemViewController::tableViewSelectionDidChange);
    item(tr("Export Folder's Files..."), &PRPhoneSystemViewController::ExportDirFileToMac);
    item(tr("Add File..."), &PRPhoneSystemViewController::addFilesToSystem);
    item(tr("Delete..."), &PRPhoneSystemViewController::RemoveTheFiles);
    item(tr("Sort by Name"), sortBy(PRPathFileTableModel::NameColumn));
    item(tr("Sort by Size"), sortBy(PRPathFileTableModel::SizeColumn));
    item(tr("Sort by Type"), sortBy(PRPathFileTableModel::TypeColumn));
    // Copies the plain label of each selected path, one per line; with nothing selected the
    // clipboard is left as it was.
    item(tr("Copy Path"), [this] {
        const QList<PRBrowserFileRef> rows = selectedFiles();
        QStringList paths;
        for (const PRBrowserFileRef &row : rows)
            paths.append(PRPathTreeController::plainLabel(row.filePath));
        if (!paths.isEmpty())
            QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
    });
    separator();
    // Reveals the user's Documents folder only when the hook is set and the folder exists as a
    // directory.
    item(tr("Show Documents Folder"), [this] {
        const QString documents = Paths::userPath(QStringLiteral("/Users/%@/Documents"));
        if (m_reveal && QFileInfo(documents).isDir())
            m_reveal(documents);
    });
    // Checked only in debug builds; a mismatch would make the names below land on the wrong
    // actions.
    Q_ASSERT(m_rightDownItems.size() == RightDownItemCount);
    // Each item is named after the call it makes.
    const struct
    {
        RightDownItem item;
        const char *name;
    } named[] = {
        {SelectAllItem, "SelecteAllFile"},
        {DeselectAllItem, "UnSelecteAllFile"},
        {ExportFilesItem, "ExportTheFileToMac"},
        {ExportDocumentsItem, "ExportTheFileToDocument"},
        {PreviewItem, "tableViewSelectionDidChange"},
        {ExportFolderItem, "ExportDirFileToMac"},
        {AddFileItem, "addFilesToSystem"},
        {DeleteItem, "RemoveTheFiles"},
        {SortNameItem, "sortByName"},
        {SortSizeItem, "sortBySize"},
        {SortTypeItem, "sortByType"},
        {CopyPathItem, "copyPath"},
        {ShowDocumentsItem, "showDocuments"},
    };
    // Separators are left unnamed; at() looks each item up by its enum index.
    for (const auto &[item, name] : named)
        m_rightDownItems.at(item)->setObjectName(QLatin1String(name));

    // The outline's menu: exporting the folder's entries and adding a file to it.
    ui->outlineViewMenu = new QMenu(m_view);
    QAction *exportFolder = ui->outlineViewMenu->addAction(tr("Export Folder's Files..."));
    exportFolder->setObjectName(QStringLiteral("ExportDirFileToMac"));
    connect(exportFolder, &QAction::triggered, this, &PRPhoneSystemViewController::ExportDirFileToMac);
    QAction *addFile = ui->outlineViewMenu->addAction(tr("Add File..."));
    addFile->setObjectName(QStringLiteral("addFilesToSystem"));
    connect(addFile, &QAction::triggered, this, &PRPhoneSystemViewController::addFilesToSystem);

    // customContextMenuRequested gives the position in viewport coordinates, which contextMenuAt
    // maps to the screen through the viewport.
    connect(ui->theTableView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { contextMenuAt(ui->rightDownMenu, pos, false); });
    connect(ui->theOutlineView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { contextMenuAt(ui->outlineViewMenu, pos, true); });
}

// Records the row under the click (-1 on empty space, as indexAt then gives an invalid index),
// sets which items are on for it, and pops the menu without waiting.
void PRPhoneSystemViewController::contextMenuAt(QMenu *menu, const QPoint &pos, bool outline)
{
    QAbstractItemView *view = outline ? static_cast<QAbstractItemView *>(ui->theOutlineView) : ui->theTableView;
    const int row = view->indexAt(pos).row();
    if (outline)
        m_outlineClickedRow = row;
    else
        m_tableClickedRow = row;
    menuNeedsUpdate(menu);
    menu->popup(view->viewport()->mapToGlobal(pos));
}

// Sets both rows as a right-click would, so menuNeedsUpdate can be driven without a click.
void PRPhoneSystemViewController::setClickedRows(int outlineRow, int tableRow)
{
    m_outlineClickedRow = outlineRow;
    m_tableClickedRow = tableRow;
}

// Outline menu: all actions on only when a row was clicked. Table menu: with a row, all but the
// three separators on; on empty space every item, Select All included, is off and unchecked. Any
// other menu is left alone.
void PRPhoneSystemViewController::menuNeedsUpdate(QMenu *menu)
{
    if (menu == ui->outlineViewMenu) {
        const bool on = m_outlineClickedRow >= 0;
        for (QAction *a : menu->actions()) {
            a->setEnabled(on);
            a->setChecked(false);
        }
    } else if (menu == ui->rightDownMenu) {
        const QList<QAction *> items = menu->actions();
        if (m_tableClickedRow >= 0) {
            for (qsizetype i = 0; i < items.size(); ++i)
                items.at(i)->setEnabled(i != SeparatorItem1 && i != SeparatorItem2 && i != SeparatorItem3);
        } else {
            for (QAction *a : items) {
                a->setEnabled(false);
                a->setChecked(false);
            }
        }
    }
}

// Nothing happens without a page or a view. The view joins the page's layout only when it is not
// already the page's child; a page without a layout gets one, and adding the view there moves it
// out of any earlier page.
void PRPhoneSystemViewController::showPhoneSystemView(QWidget *page)
{
    if (!page || !m_view)
        return;
    if (m_view->parentWidget() != page) {
        QLayout *layout = page->layout();
        if (!layout)
            layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    m_view->show();
    ui->showTableView->show();
    // The image view shows, the movie view waits for a movie.
    ui->showImageView->show();
    ui->showMovView->hide();
}

// The progress line follows on; the no-phone label follows only whether a phone is bound, whatever
// on is.
void PRPhoneSystemViewController::showScanning(bool on)
{
    ui->progressor->setVisible(on);
    ui->scanImageView->setVisible(on);
    ui->infolab->setVisible(on);
    ui->noPhoneLab->setVisible(m_theDevice < 0);
}

void PRPhoneSystemViewController::updateStatus(const QString &text)
{
    ui->statusLab->setText(text);
}

// The page's messages go out through the browser's own tell.
void PRPhoneSystemViewController::tell(const QString &title, const QString &text)
{
    m_browser->tell(title, text);
}

// Walks started and not yet ended, plus the browser's pending actions; forget sets the walk count
// back to zero.
int PRPhoneSystemViewController::pendingWork() const
{
    return m_walkPending + m_browser->pendingActions();
}

// Only the browser's actions count: a walk running does not make the page busy here (m_bScanStart
// tracks that).
bool PRPhoneSystemViewController::isBusy() const
{
    return m_browser->isBusy();
}

// Expands the first top-level folder only; an empty outline is left as it is.
void PRPhoneSystemViewController::refreshOutlineView()
{
    const QModelIndex first = ui->libTreeController->index(0, 0);
    if (first.isValid())
        ui->theOutlineView->expand(first);
}

QString PRPhoneSystemViewController::proposedExportName(const QDateTime &now)
{
    return PRExportPaths::proposedExportName(now);
}

// -- The walk ------------------------------------------------------------------------------

void PRPhoneSystemViewController::LookupSystemTree(int deviceId)
{
    // A negative id means no phone and starts nothing.
    if (deviceId < 0)
        return;
    // Another phone drops everything of the old one first. For the same phone a walk that runs or
    // has finished is not started again, but one that was cut short (both flags false) is.
    if (deviceId != m_theDevice)
        forget();
    else if (m_bScanStart || m_bLoadFinished)
        return;
    m_theDevice = deviceId;
    m_device = PRBrowserDevice(deviceId);
    m_browser->setDevice(m_device);
    m_bScanStart = true;
    // The previous walk's report is dropped until this walk ends.
    m_lastWalk = {};
    showScanning(true);
    updateStatus(QString());
    Q_EMIT walkStarted();

    // Counted before the job starts; the done callback takes it back off.
    ++m_walkPending;
    // The job's function captures copies of the device and the walk limits, not the page; each
    // batch goes out through job.progress and reaches fileBatch through the last callback, and
    // settled folds the job's error into the report the page handles.
    m_walkLane.start<PRPathEntryBatch>(
        deviceId,
        [device = m_device, limits = m_walkLimits](devjobs::JobContext<PRPathEntryBatch> &job) {
            PRBrowserWalk::Plan plan;
            plan.limits = limits;
            return PRBrowserWalk::walk(
                device, plan, [&job](PRPathEntryBatch batch) { job.progress(std::move(batch)); }, &job);
        },
        [this](const PRBrowserWalk::Report &report, const devjobs::JobError &error) {
            --m_walkPending;
            LookupSystemTreeFinishedOnMainThreadHanld(PRBrowserWalk::settled(report, error));
        },
        [this](const PRPathEntryBatch &batch) { fileBatch(batch); });
}

// Each batch is filed into the outline as it arrives, so folders appear while the walk still runs.
void PRPhoneSystemViewController::fileBatch(const PRPathEntryBatch &batch)
{
    ui->libTreeController->fileEntries(batch);
}

void PRPhoneSystemViewController::LookupSystemTreeFinishedOnMainThreadHanld(const PRBrowserWalk::Report &report)
{
    // The walk may learn the phone's handle and UDID; the binding and the browser take them so
    // later actions use them.
    m_lastWalk = report;
    m_bScanStart = false;
    m_device.handle = report.handle;
    m_device.udid = report.udid;
    m_browser->setDevice(m_device);
    showScanning(false);
    if (report.finished) {
        // Marks the tree as loaded, so LookupSystemTree for the same phone does not walk again.
        m_bLoadFinished = true;
        // The report's message wins; otherwise the file count, capped to INT_MAX because %n takes
        // an int (5,000,000,000 files would show 2,147,483,647).
        updateStatus(report.message.isEmpty() ? tr("%n file(s)", nullptr, int(qMin<qint64>(report.files, INT_MAX)))
                                              : report.message);
        NotificationCenter::defaultCenter().post(QStringLiteral("SystemlibhasFinished"));
        Q_EMIT walkEnded(true, report.message);
        return;
    }
    // Half a tree is not kept: a new walk starts from nothing.
    const int device = m_theDevice;
    const PRBrowserDevice bound = m_device;
    forget();
    m_theDevice = device;
    m_device = bound;
    m_browser->setDevice(m_device);
    // Called again because forget's own call ran while no phone was bound and showed the no-phone
    // label.
    showScanning(false);
    updateStatus(report.message);
    Q_EMIT walkEnded(false, report.message);
    Q_EMIT walkCutShort(report.message);
}

// Only the bound phone counts; -1 never matches a real binding here.
void PRPhoneSystemViewController::deviceRemoved(int deviceId)
{
    if (deviceId != m_theDevice || deviceId < 0)
        return;
    // Read before forget clears it; the walk signals go out only when a walk was actually cut
    // short.
    const bool walking = m_bScanStart;
    forget();
    const QString why = tr("The iPhone was disconnected.");
    updateStatus(why);
    if (walking) {
        Q_EMIT walkEnded(false, why);
        Q_EMIT walkCutShort(why);
    }
}

// Resets the page to no phone. The generation bump lets RemoveTheFiles see that the phone changed
// while its question was open; clearing the pending export rows, their flags and the upload folder
// makes an open dialog's answer do nothing.
void PRPhoneSystemViewController::forget()
{
    ++m_generation;
    m_walkLane.newGeneration();
    m_walkPending = 0;
    m_browser->forget();
    m_bScanStart = false;
    m_bLoadFinished = false;
    m_bExportFileNode = false;
    m_bExportDirFile = false;
    m_exportRows.clear();
    m_uploadFolder.clear();
    // The dialogs are hidden, not deleted; they are reused or deleted when the next one is made.
    if (sp)
        sp->hide();
    if (m_openPanel)
        m_openPanel->hide();
    // The table lets go of its folder before the tree is taken, so it never reads nodes being
    // freed.
    ui->libFileController->setFolder(nullptr);
    // A large phone's outline takes a dozen milliseconds to free: the outline
    // lets go of it here and a job frees it, even when the job does not run.
    auto nodes = std::make_shared<std::vector<std::unique_ptr<PRPathDirNode>>>(ui->libTreeController->takeTree());
    // A job on the kNoPhone lane whose function does nothing but return true; the tree is freed
    // with its captures.
    m_walkLane.start(
        devjobs::kNoPhone, [nodes = std::move(nodes)](devjobs::JobControl &) { return true; },
        [](bool, const devjobs::JobError &) {});
    // The preview goes back to an empty image view.
    ui->showImageView->clear();
    ui->showMovView->stop();
    ui->showMovView->hide();
    ui->showImageView->show();
    m_previewPath.clear();
    m_theDevice = -1;
    m_device = PRBrowserDevice();
    showScanning(false);
}

// -- Showing -------------------------------------------------------------------------------

PRPhoneSystemDirNode *PRPhoneSystemViewController::selectedFolder() const
{
    // Only the first selected outline row counts; no selection gives null.
    const QModelIndexList rows = ui->theOutlineView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    PRPathDirNode *folder = ui->libTreeController->dirNodeAt(rows.first());
    return folder ? folder->as<PRPhoneSystemDirNode>() : nullptr;
}

void PRPhoneSystemViewController::outlineViewSelectionDidChange()
{
    // While the tree controller's refresh flag is set, selection changes do not reach the table.
    if (ui->libTreeController->BRefreshTreeFlag())
        return;
    PRPhoneSystemDirNode *folder = selectedFolder();
    if (!folder)
        return;
    // The table shows the new folder with no rows selected; the repaint drops the old rows at
    // once.
    ui->libFileController->setFolder(folder);
    ui->theTableView->clearSelection();
    ui->theTableView->viewport()->update();
}

// The selected sorter rows are sorted so the refs come in the order shown, top to bottom, then
// each is mapped to its model row. A row whose node is gone is skipped; the local copy is passed
// only when the node was copied and has a path.
QList<PRBrowserFileRef> PRPhoneSystemViewController::selectedFiles() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui->theTableView->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<PRBrowserFileRef> refs;
    for (int row : rows) {
        const QModelIndex source = ui->libFileSorter->mapToSource(ui->libFileSorter->index(row, 0));
        if (const PRPathFileNode *node = ui->libFileController->fileNodeAt(source.row())) {
            const bool copied = node->btransfer() && !node->transferPath().isEmpty();
            refs.append({node->filePath(), node->isFile(), copied ? node->transferPath() : QString()});
        }
    }
    return refs;
}

// Looks the row up again by path, so a row removed or a tree rebuilt meanwhile gives null instead
// of a stale pointer: "/a/b.jpg" looks for "b.jpg" among the children of "/a".
PRPathFileNode *PRPhoneSystemViewController::rowForPath(const QString &devicePath) const
{
    PRPhoneSystemDirNode *root = ui->libTreeController->systemRoot();
    PRPathDirNode *folder = root ? ui->libTreeController->folderAtPath(root, parentPath(devicePath)) : nullptr;
    return folder ? folder->fileChildNamed(lastName(devicePath)) : nullptr;
}

void PRPhoneSystemViewController::showPicture(const QImage &image, const QString &local)
{
    // A null image shows the document image instead.
    QPixmap pixmap = image.isNull() ? imageNamed(QStringLiteral("document")) : QPixmap::fromImage(image);
    // Scaled down only, never up, into the label's size but at least 64 by 64: a 1000 by 500 image
    // in a 200 by 200 label becomes 200 by 100.
    const QSize room = ui->showImageView->size().expandedTo(QSize(64, 64));
    if (pixmap.width() > room.width() || pixmap.height() > room.height())
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->showMovView->stop();
    ui->showMovView->hide();
    ui->showImageView->show();
    ui->showImageView->setPixmap(pixmap);
    // The shown copy is remembered so a delete can clear the preview of a file it removed.
    m_previewPath = local;
    Q_EMIT previewShown(local);
}

void PRPhoneSystemViewController::showMovie(const QString &local)
{
    ui->showImageView->hide();
    ui->showMovView->show();
    if (m_openMovie)
        m_openMovie(local);
    m_previewPath = local;
    Q_EMIT previewShown(local);
}

void PRPhoneSystemViewController::showTypeIcon(const QString &fileName, bool folder)
{
    // The type's icon: the file is not copied, read or opened.
    // A folder shows the outline's own folder image, whatever the theme.
    const QString themeName = PRBrowserPreview::iconNameForFile(fileName);
    const QIcon icon = folder ? iconNamed(QStringLiteral("folder"))
                              : QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName)
                                                               : iconNamed(QStringLiteral("document"));
    // Drawn at 128 pixels; an icon that yields no pixmap falls back to the document image.
    QPixmap pixmap = icon.pixmap(128, 128);
    if (pixmap.isNull())
        pixmap = imageNamed(QStringLiteral("document"));
    ui->showMovView->stop();
    ui->showMovView->hide();
    ui->showImageView->show();
    ui->showImageView->setPixmap(pixmap);
    m_previewPath.clear();
    Q_EMIT previewShown(QString());
}

// Previews only when exactly one row is selected and a phone is bound. Folders and types that
// cannot be previewed show an icon without copying; pictures and movies are copied with a size cap
// for their kind, pictures are decoded from the copy, and the done callback shows the result.
void PRPhoneSystemViewController::tableViewSelectionDidChange()
{
    const QList<PRBrowserFileRef> refs = selectedFiles();
    if (refs.size() != 1 || !m_device.isValid())
        return;
    const PRBrowserFileRef ref = refs.first();
    PRPathFileNode *node = rowForPath(ref.filePath);
    if (!node)
        return;
    if (!node->isFile()) {
        showTypeIcon(node->fileName(), true);
        return;
    }
    const PRBrowserPreview::Kind kind = PRBrowserPreview::kindOfType(node->fileType());
    if (kind == PRBrowserPreview::Kind::Other) {
        showTypeIcon(node->fileName(), false);
        return;
    }
    const qint64 cap = kind == PRBrowserPreview::Kind::Movie ? PRBrowserActions::kMaxPreviewMovieBytes
                                                             : PRBrowserActions::kMaxPreviewPictureBytes;
    m_browser->preview(
        ref, cap,
        [kind](const QString &local) {
            return kind == PRBrowserPreview::Kind::Picture ? PRBrowserPreview::decodePicture(local) : QImage();
        },
        [this, ref, kind](const QString &local, const QImage &image) {
            // Only a whole copy marks the row: a failed copy is tried
            // again on the next selection.
            if (local != ref.localCopy) {
                // Found again by path, as the row may have left the table while the copy ran.
                if (PRPathFileNode *row = rowForPath(ref.filePath)) {
                    row->setBtransfer(true);
                    row->setTransferPath(local);
                }
            }
            if (kind == PRBrowserPreview::Kind::Movie)
                showMovie(local);
            else
                showPicture(image, local);
        });
}

// -- Actions -------------------------------------------------------------------------------

void PRPhoneSystemViewController::SelecteAllFile()
{
    ui->theTableView->selectAll();
}

void PRPhoneSystemViewController::UnSelecteAllFile()
{
    ui->theTableView->clearSelection();
}

// The rows and the mode are kept while the path is asked for; the file mode makes startExport copy
// the rows rather than mirror them.
void PRPhoneSystemViewController::ExportTheFileToMac()
{
    const QList<PRBrowserFileRef> rows = selectedFiles();
    if (rows.isEmpty() || m_browser->isBusy() || !m_device.isValid())
        return;
    m_exportRows = rows;
    m_bExportFileNode = true;
    m_bExportDirFile = false;
    exportTheSelectedToMac();
}

// The folder's direct children, files and subfolders alike, with no local copies; an empty folder
// exports nothing.
void PRPhoneSystemViewController::ExportDirFileToMac()
{
    PRPhoneSystemDirNode *folder = selectedFolder();
    if (!folder || m_browser->isBusy() || !m_device.isValid())
        return;
    QList<PRBrowserFileRef> rows;
    for (const PRPathFileNode *child : folder->fileChildren())
        rows.append({child->filePath(), child->isFile(), QString()});
    if (rows.isEmpty())
        return;
    m_exportRows = rows;
    m_bExportDirFile = true;
    m_bExportFileNode = false;
    exportTheSelectedToMac();
}

// With the hook set the path comes from it at once, and an empty answer drops the rows. Otherwise
// a window-modal save dialog opens and returns at once; the rows wait in m_exportRows until
// savePanelDidEnd.
void PRPhoneSystemViewController::exportTheSelectedToMac()
{
    const QString proposed = proposedExportName(QDateTime::currentDateTime());
    if (m_chooseExportPath) {
        const QString path = m_chooseExportPath(proposed);
        if (path.isEmpty()) {
            m_exportRows.clear();
            return;
        }
        startExport(path);
        return;
    }
    // The earlier dialog is deleted before a new one is made.
    delete sp;
    sp = new QFileDialog(m_view ? m_view->window() : nullptr);
    sp->setObjectName(QStringLiteral("systemExportSheet"));
    sp->setAcceptMode(QFileDialog::AcceptSave);
    sp->setFileMode(QFileDialog::AnyFile);
    sp->setOption(QFileDialog::DontUseNativeDialog);
    sp->setDirectory(Paths::dialogFolder());
    sp->selectFile(proposed);
    sp->setWindowModality(Qt::WindowModal);
    connect(sp, &QFileDialog::finished, this, &PRPhoneSystemViewController::savePanelDidEnd);
    sp->open();
}

void PRPhoneSystemViewController::savePanelDidEnd(int returnCode)
{
    // Read before hiding the dialog; a cancel or an empty path drops the rows.
    const QString path = sp ? sp->selectedFiles().value(0) : QString();
    if (sp)
        sp->hide();
    if (returnCode != QDialog::Accepted || path.isEmpty()) {
        m_exportRows.clear();
        return;
    }
    // Remembers the choice for the next dialog's starting folder.
    Paths::rememberDialogChoice(path);
    startExport(path);
}

void PRPhoneSystemViewController::startExport(const QString &path)
{
    // The rows are taken and cleared, so a second call with nothing chosen starts nothing.
    const QList<PRBrowserFileRef> rows = m_exportRows;
    m_exportRows.clear();
    const bool files = m_bExportFileNode;
    const bool folder = m_bExportDirFile;
    // When both flags were set, the file mode wins and only its flag is cleared.
    if (files)
        m_bExportFileNode = false;
    else if (folder)
        m_bExportDirFile = false;
    // Neither flag set (forget ran while the path was asked) or no rows: nothing is exported.
    if ((!files && !folder) || rows.isEmpty())
        return;
    m_exportPath = path;
    // When the browser refuses to start the action, nothing runs.
    if (!m_browser->startAction(tr("Copying to %1...").arg(path)))
        return;
    const PRBrowserDevice device = m_device;
    m_browser->run(
        [=](const devjobs::JobControl &job) {
            return files ? PRBrowserActions::copyFiles(device, rows, path, {}, false, &job)
                         : PRBrowserActions::mirror(device, rows, path, &job);
        },
        {}, path);
}

void PRPhoneSystemViewController::ExportTheFileToDocument()
{
    // Unlike the folder export, only startAction guards this; the last copyFiles argument differs
    // from the folder export's.
    const QList<PRBrowserFileRef> rows = selectedFiles();
    if (rows.isEmpty() || !m_browser->startAction(tr("Copying to Documents...")))
        return;
    const QString folder = Paths::userPath(QStringLiteral("/Users/%@/Documents"));
    const PRBrowserDevice device = m_device;
    m_browser->run(
        [=](const devjobs::JobControl &job) { return PRBrowserActions::copyFiles(device, rows, folder, {}, true, &job); },
        {}, folder);
}

void PRPhoneSystemViewController::RemoveTheFiles()
{
    // The rows are taken now, before the question: the answer is about them.
    const QList<PRBrowserFileRef> rows = selectedFiles();
    if (rows.isEmpty() || m_browser->isBusy() || !m_device.isValid())
        return;
    if (m_bScanStart) {
        // A file deleted now could come back with a listing still on its way.
        updateStatus(tr("Files can be deleted once the iPhone's files are read."));
        return;
    }
    // And so is the phone: the question runs an event loop, in which the
    // phone may leave or another one be shown.
    const PRBrowserDevice device = m_device;
    // Read before the question; compared after it, together with the bound phone and the walk
    // flag.
    const quint64 generation = m_generation;
    // Without a confirm hook nothing is deleted.
    if (!m_confirm || !m_confirm(tr(kDeleteQuestion.toUtf8().constData()), tr(kDeleteInformative.toUtf8().constData())))
        return;
    if (generation != m_generation || !(m_device == device) || m_bScanStart) {
        const QString why =
            tr("Nothing was deleted: the iPhone the files were chosen on is no longer the one shown.");
        tell(tr("Not deleted"), why);
        Q_EMIT actionEnded(false, why);
        return;
    }
    // The count in the status goes through %n, so the message follows the language's plural form.
    if (!m_browser->startAction(tr("Deleting %n file(s)...", nullptr, int(rows.size())))) {
        const QString why = tr("Nothing was deleted: another action on the iPhone is still running.");
        tell(tr("Not deleted"), why);
        Q_EMIT actionEnded(false, why);
        return;
    }
    m_browser->run(
        // A phone that gave no UDID is not bound well enough to delete on.
        [device, rows](const devjobs::JobControl &job) {
            return PRBrowserActions::remove(device.udid.isEmpty() ? PRBrowserDevice() : device, rows, job);
        },
        [this](const PRBrowserReport &report) {
            // Only what the phone removed leaves the table.
            QList<PRPathFileNode *> gone;
            for (const QString &path : report.donePaths) {
                if (PRPathFileNode *row = rowForPath(path))
                    gone.append(row);
            }
            for (const PRPathFileNode *row : std::as_const(gone)) {
                // The preview of a file just removed is cleared.
                if (row->transferPath() == m_previewPath) {
                    ui->showImageView->clear();
                    m_previewPath.clear();
                }
            }
            ui->libTreeController->removeFileRows(gone);
        });
}

// Only for a selected folder on a bound, idle phone, and not while a walk runs. The target folder
// is kept while a dialog is open, so forget clearing it makes the answer do nothing.
void PRPhoneSystemViewController::addFilesToSystem()
{
    PRPhoneSystemDirNode *folder = selectedFolder();
    if (!folder || m_browser->isBusy() || !m_device.isValid())
        return;
    if (m_bScanStart) {
        updateStatus(tr("Files can be added once the iPhone's files are read."));
        return;
    }
    m_uploadFolder = folder->filePath();
    // With the hook set the file is asked for at once; an empty answer adds nothing.
    if (m_chooseFile) {
        const QString file = m_chooseFile();
        const QString target = m_uploadFolder;
        m_uploadFolder.clear();
        if (!file.isEmpty())
            startUpload(target, file);
        return;
    }
    delete m_openPanel;
    m_openPanel = new QFileDialog(m_view ? m_view->window() : nullptr);
    m_openPanel->setObjectName(QStringLiteral("systemAddFileSheet"));
    m_openPanel->setAcceptMode(QFileDialog::AcceptOpen);
    m_openPanel->setFileMode(QFileDialog::ExistingFile);
    m_openPanel->setOption(QFileDialog::DontUseNativeDialog);
    m_openPanel->setDirectory(Paths::dialogFolder());
    m_openPanel->setWindowModality(Qt::WindowModal);
    connect(m_openPanel, &QFileDialog::finished, this, &PRPhoneSystemViewController::openPanelDidEnd);
    m_openPanel->open();
}

void PRPhoneSystemViewController::openPanelDidEnd(int returnCode)
{
    // Read before hiding; a cancel, no file or a cleared target adds nothing.
    const QString file = m_openPanel ? m_openPanel->selectedFiles().value(0) : QString();
    if (m_openPanel)
        m_openPanel->hide();
    const QString target = m_uploadFolder;
    m_uploadFolder.clear();
    if (returnCode != QDialog::Accepted || file.isEmpty() || target.isEmpty())
        return;
    Paths::rememberDialogChoice(file);
    startUpload(target, file);
}

void PRPhoneSystemViewController::startUpload(const QString &folderPath, const QString &localFile)
{
    // The local file is remembered before any check.
    m_addFilePath = localFile;
    const QString name = QFileInfo(localFile).fileName();
    PRPhoneSystemDirNode *root = ui->libTreeController->systemRoot();
    PRPathDirNode *folder = root ? ui->libTreeController->folderAtPath(root, folderPath) : nullptr;
    // A name already listed in that folder is refused here, before any job; the phone side is
    // asked to refuse a taken name too.
    if (folder && folder->fileChildNamed(name)) {
        tell(tr("Not added"), tr("%1 already exists in this folder on the iPhone; nothing was replaced.")
                                  .arg(PRPathTreeController::plainLabel(name)));
        // The signal carries the status line's text as it stands after tell.
        Q_EMIT actionEnded(false, ui->statusLab->text());
        return;
    }
    if (!m_browser->startAction(tr("Adding %1...").arg(name)))
        return;
    const PRBrowserDevice device = m_device;
    m_browser->run(
        [device, folderPath, localFile](const devjobs::JobControl &job) {
            return PRBrowserActions::upload(device, {}, folderPath, localFile, PRBrowserActions::IfTaken::Refuse, &job);
        },
        [this](const PRBrowserReport &report) {
            // A failed upload adds no row.
            if (!report.ok)
                return;
            // The new row, filed like a walked entry, shows in its folder's table.
            PRPathBatchBuilder builder(PRPathTreeMember::System);
            // The written path is filed as a file with its uploaded size, through the same batch
            // path as the walk's entries.
            builder.add(report.writtenPath, true, report.uploadedSize);
            ui->libTreeController->fileEntries(builder.take());
        });
}
