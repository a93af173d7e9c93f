/*
 * Shows a phone's apps and their documents: a job reads the app list in batches, each app becomes
 * a root of an outline whose container is walked when it is first opened, and a table and a
 * preview show the chosen folder's files. Work on the phone runs either as lane jobs (runWorker,
 * runJob) or through the PRBrowserController, whose startAction/endAction pair allows one user
 * action at a time. Results come back as posted calls, each tagged with the generation it started
 * in; forget() raises the generation, so a late result for a forgotten phone only tells the user
 * and leaves the widgets alone. Each question is asked through m_confirm, and isShownPhone is
 * checked again after the answer because the phone may leave while the dialog is up.
 */
#include "transfer/page/prtransferapppane.h"

#include "widgets/prflowlayout.h"

#include "platform/textformat.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/amd/devicemanager.h"
#include "filebrowser/prbrowsercontroller.h"
#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "filesafety/prthumbnailer.h"
#include "pathtree/prapptreecontroller.h"
#include "pathtree/prpathfiletablemodel.h"
#include "platform/paths.h"
#include "platform/plaintext.h"
#include "transfer/apps/prapplistmodel.h"
#include "transfer/page/nophonelabel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Asked by AppDeleted before any row is removed; it passes through tr() at the point of use.
const QString kDeleteQuestion =
    QStringLiteral("Are you sure you want to permanently delete the selected file(s) from your device?");
// Shown below the question as informative text, which questionBox turns into markup.
const QString kDeleteInformative = QStringLiteral(
    "CAUTION: Only advanced users should delete files. Because device databases manage many files types, includes "
    "photos and videos, deleting files may lead to unexpected results.");
} // namespace

// The pane's widgets, menus and actions, each named after its role.
struct PRTransferAppPane::Ui
{
    // The app list shown as icons; its rows are also what Export All takes, in list order.
    PRAppListModel *appArray = nullptr;
    QListView *appBroswerView = nullptr;
    // The outline's model: one root per app and, once that app is walked, its folders and files.
    PRAppTreeController *appTreeController = nullptr;
    QTreeView *appOutlineView = nullptr;
    // Lists the file rows of the folder chosen in the outline. appFileSorter sits between it and
    // the table, so table rows must be mapped back through the sorter (see fileNodeAtViewRow).
    PRPathFileTableModel *appFileController = nullptr;
    QSortFilterProxyModel *appFileSorter = nullptr;
    QTableView *appTableView = nullptr;
    // Preview of the file selected last in the table, or the generic document picture.
    QLabel *appImageView = nullptr;
    // Shown and hidden together with scanAppInfolab and appProgress by showScanning, only while
    // the list loads.
    QLabel *scanAppImageView = nullptr;
    QLabel *scanAppInfolab = nullptr;
    // Stays indeterminate (range 0..0) for the whole list load.
    QProgressBar *appProgress = nullptr;
    // Shown while the browser is busy; it is indeterminate until showCopyCount gives it a range.
    QProgressBar *appDataExportProgressor = nullptr;
    // Status line, written both by the pane and by the browser's statusChanged signal.
    QLabel *statusLab = nullptr;

    // Toolbar actions: updateActions enables them. The right-click menus have their own actions,
    // which menuNeedsUpdate enables.
    QAction *archiveAction = nullptr;
    QAction *installAction = nullptr;
    QAction *exportAppsAction = nullptr;
    QAction *exportAllAppsAction = nullptr;
    QAction *addFileAction = nullptr;
    QAction *selectAllAction = nullptr;
    QAction *unselectAllAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *exportFilesAction = nullptr;
    QAction *exportDocumentsAction = nullptr;
    // The right-click menus of the outline and of the file table.
    QMenu *appDirMenu = nullptr;
    // Parented to the table view; the outline's menu is parented to the outline.
    QMenu *appFileMenu = nullptr;
    // Says so while the pane holds no phone.
    QLabel *noPhoneLab = nullptr;

    // Names each part after its role, for the window's tools and tests.
    void nameParts()
    {
        // Every pointer here must already exist, since each one gets setObjectName; this is why
        // buildWidgets calls it last, after buildMenus has made both menus.
        const std::pair<QObject *, const char *> parts[] = {
            {appArray, "appArray"},
            {appBroswerView, "appBroswerView"},
            {appTreeController, "appTreeController"},
            {appOutlineView, "appOutlineView"},
            {appFileController, "appFileController"},
            {appFileSorter, "appFileSorter"},
            {appTableView, "appTableView"},
            {appImageView, "appImageView"},
            {scanAppImageView, "scanAppImageView"},
            {scanAppInfolab, "scanAppInfolab"},
            {appProgress, "appProgress"},
            {appDataExportProgressor, "appDataExportProgressor"},
            {statusLab, "statusLab"},
            {archiveAction, "archiveAction"},
            {installAction, "installAction"},
            {exportAppsAction, "exportAppsAction"},
            {exportAllAppsAction, "exportAllAppsAction"},
            {addFileAction, "addFileAction"},
            {selectAllAction, "selectAllAction"},
            {unselectAllAction, "unselectAllAction"},
            {deleteAction, "deleteAction"},
            {exportFilesAction, "exportFilesAction"},
            {exportDocumentsAction, "exportDocumentsAction"},
            {appDirMenu, "appDirMenu"},
            {appFileMenu, "appFileMenu"},
            {noPhoneLab, "noPhoneLab"},
        };
        // The names come from string literals, so QLatin1String wraps them without any allocation.
        for (const auto &[part, name] : parts)
            part->setObjectName(QLatin1String(name));
    }
};

// buildWidgets must run before the connections below, because they target widgets it creates, such
// as statusLab.
PRTransferAppPane::PRTransferAppPane(QWidget *pane, QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
{
    // The widget the pane fills; each dialog is parented to its top-level window.
    m_window = pane;
    // Modal. It returns true only when the button clicked has AcceptRole. Escape or closing the
    // box picks the reject button, which questionBox makes the escape button, so both count as no.
    m_confirm = [this](const QString &question, const QString &informative, const QString &accept,
                       const QString &reject) {
        const std::unique_ptr<QMessageBox> box =
            questionBox(m_window->window(), question, informative, accept, reject);
        box->exec();
        return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
    };
    // Window-modal through open(), so it returns at once; the box deletes itself when closed.
    m_alert = [this](const QString &text, const QString &button) {
        auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, m_window->window());
        box->setTextFormat(Qt::PlainText);
        box->addButton(button, QMessageBox::AcceptRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // A notice with ok set shows as Information, and any other as Warning; the text is plain, like
    // every box here.
    m_notice = [this](const PhoneNotice &notice) {
        auto *box = new QMessageBox(notice.ok ? QMessageBox::Information : QMessageBox::Warning, notice.title,
                                    notice.text, QMessageBox::Ok,
                                    m_window->window());
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // The folder is revealed later through PRReveal::showFolderLater, not inside the finishing
    // action.
    m_reveal = [](const QString &folder) { PRReveal::showFolderLater(folder); };
    // Every dialog opens where the user chose last, and remembers the choice.
    const auto remembered = [](const QString &path) {
        // Every chooser's result goes through here, including an empty one from a cancelled
        // dialog. The path comes back unchanged, so callers test it for emptiness.
        Paths::rememberDialogChoice(path);
        return path;
    };
    // A save dialog limited to folders, so the user names the target and "Ostra_Archived App"
    // inside the last folder is offered. On cancel the path is empty, and ClickAppArchiveAction
    // does nothing.
    m_chooseFolder = [this, remembered] {
        return remembered(QFileDialog::getSaveFileName(
            m_window->window(), tr("Archive the app"),
            QDir(Paths::dialogFolder()).filePath(QStringLiteral("Ostra_Archived App")), QString(), nullptr,
            QFileDialog::ShowDirsOnly));
    };
    // Only .zip and .ipa files are offered; installArchive checks the file's contents afterwards.
    m_chooseArchive = [this, remembered] {
        return remembered(QFileDialog::getOpenFileName(m_window->window(), tr("Choose the App Archive to Install"),
                                                       Paths::dialogFolder(), tr("App archives (*.zip *.ipa)")));
    };
    // Any file may be chosen; its target folder is decided by the caller, addFileInto.
    m_chooseFile = [this, remembered] {
        return remembered(
            QFileDialog::getOpenFileName(m_window->window(), tr("Add a file to the app"), Paths::dialogFolder()));
    };
    // Does the file actions: preview, delete, copies and counted exports. It is parented to the
    // pane object, so it lives as long as the pane.
    m_browser = new PRBrowserController(this);
    // m_notice is looked up when a notice arrives, not when it is set, so replacing the hook later
    // still reaches the browser's notices.
    m_browser->setNotice([this](const PhoneNotice &notice) {
        if (m_notice)
            m_notice(notice);
    });
    // Same late lookup as for notices: the browser reveals through whatever m_reveal is at the
    // time.
    m_browser->setReveal([this](const QString &folder) {
        if (m_reveal)
            m_reveal(folder);
    });
    buildWidgets(pane);
    connect(m_browser, &PRBrowserController::statusChanged, ui->statusLab, &QLabel::setText);
    connect(m_browser, &PRBrowserController::actionEnded, this, &PRTransferAppPane::actionEnded);
    connect(m_browser, &PRBrowserController::copyCounted, this, &PRTransferAppPane::showCopyCount);
    // Each change of the busy state resets the range, so a new action starts indeterminate even if
    // the last copy left a determinate range. Most actions are off while busy, hence the
    // updateActions.
    connect(m_browser, &PRBrowserController::busyChanged, this, [this](bool busy) {
        // Indeterminate until a copy counts what it does.
        ui->appDataExportProgressor->setRange(0, 0);
        ui->appDataExportProgressor->setVisible(busy);
        updateActions();
    });
    // Sets the actions for the pane's starting state, before any phone is loaded.
    updateActions();
}

// The box is returned unshown; the caller owns it and decides how to run it (m_confirm uses exec).
std::unique_ptr<QMessageBox> PRTransferAppPane::questionBox(QWidget *parent, const QString &question,
                                                             const QString &informative, const QString &accept,
                                                             const QString &reject)
{
    // A question may name what an archive or a phone calls itself: the main
    // text is plain and the informative text markup of itself.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), question, QMessageBox::NoButton, parent);
    // Plain text, so a name in the question is shown as typed and never as markup.
    box->setTextFormat(Qt::PlainText);
    // An empty informative text is left out rather than shown as an empty markup block.
    if (!informative.isEmpty())
        box->setInformativeText(PlainText::markup(informative));
    box->addButton(accept, QMessageBox::AcceptRole);
    // The reject button is both the default and the escape button, so Enter or Escape never
    // confirms by accident.
    QPushButton *safe = box->addButton(reject, QMessageBox::RejectRole);
    box->setDefaultButton(safe);
    box->setEscapeButton(safe);
    return box;
}

// The lane cancels the pane's jobs and waits for none: one still in a phone's
// call ends on its own and finds nobody to tell.
PRTransferAppPane::~PRTransferAppPane()
{
    *m_cancel = true;
}

// m_documents wins when set. Otherwise Paths::userPath expands its template to the folder used as
// every pane's Documents.
QString PRTransferAppPane::documentsFolder() const
{
    // The home the application reads, as every pane's Documents.
    return m_documents.isEmpty() ? Paths::userPath(QStringLiteral("/Users/%@/Documents")) : m_documents;
}

// -- Widgets --------------------------------------------------------------------------

void PRTransferAppPane::buildWidgets(QWidget *pane)
{
    // The page gives each pane a layout of its own; a bare widget gets one.
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());
    // A page-made pane already has a QVBoxLayout; any other layout type, or none, gets a new one
    // here.
    if (!layout)
        layout = new QVBoxLayout(pane);
    // 8-pixel margins on every side, whoever made the layout.
    layout->setContentsMargins(8, 8, 8, 8);
    // First in the layout, so it sits above everything else; updateActions shows it only while
    // m_device is negative.
    ui->noPhoneLab = makeNoPhoneLabel(pane);
    layout->addWidget(ui->noPhoneLab);

    // Each action is parented to the pane object and triggers one member slot with no arguments.
    const auto action = [this](const QString &text, void (PRTransferAppPane::*slot)()) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // These actions feed the button rows. The right-click menus call the same slots through their
    // own items.
    ui->archiveAction = action(tr("Archive"), &PRTransferAppPane::ClickAppArchiveAction);
    ui->installAction = action(tr("Install"), &PRTransferAppPane::InstallArchiveSelectedApp);
    ui->exportAppsAction = action(tr("Export Selected Apps"), &PRTransferAppPane::ExportSelectedAppToMac);
    ui->exportAllAppsAction = action(tr("Export All Apps"), &PRTransferAppPane::ExportAllAppToMac);
    ui->addFileAction = action(tr("Add File"), &PRTransferAppPane::addFilesToApp);
    ui->selectAllAction = action(tr("Select All"), &PRTransferAppPane::AppSelectAll);
    ui->unselectAllAction = action(tr("Unselect All"), &PRTransferAppPane::AppUnSelecteAll);
    ui->deleteAction = action(tr("Delete"), &PRTransferAppPane::AppDeleted);
    ui->exportFilesAction = action(tr("Export to Folder"), &PRTransferAppPane::AppExportFilestoMac);
    ui->exportDocumentsAction = action(tr("Export to Documents"), &PRTransferAppPane::AppExportFilestoDocument);

    // Rows of buttons wrap rather than cut their titles when the pane is
    // narrow.
    const auto buttonRow = [pane](const QList<QAction *> &actions) {
        // Each button takes its text and enabled state from its action, so updateActions only has
        // to touch the actions.
        auto *row = new PRFlowLayout;
        row->setContentsMargins(0, 0, 0, 0);
        for (QAction *a : actions) {
            auto *button = new QToolButton(pane);
            button->setDefaultAction(a);
            row->addWidget(button);
        }
        return row;
    };

    // The app list with its scan indicators.
    auto *top = new QHBoxLayout;
    // Stretch 1 gives the buttons the spare width and keeps the scan indicators packed to the
    // right.
    top->addLayout(buttonRow({ui->archiveAction, ui->installAction, ui->exportAppsAction, ui->exportAllAppsAction}), 1);
    ui->scanAppImageView = new QLabel(pane);
    // The "apps" image scaled to fit 20x20, keeping its aspect ratio.
    ui->scanAppImageView->setPixmap(
        imageNamed(QStringLiteral("apps")).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->scanAppInfolab = new QLabel(tr("Scanning apps..."), pane);
    ui->appProgress = new QProgressBar(pane);
    // A range of 0..0 is Qt's busy (indeterminate) bar.
    ui->appProgress->setRange(0, 0);
    ui->appProgress->setMaximumWidth(120);
    ui->appDataExportProgressor = new QProgressBar(pane);
    ui->appDataExportProgressor->setRange(0, 0);
    ui->appDataExportProgressor->setMaximumWidth(80);
    top->addWidget(ui->scanAppImageView);
    top->addWidget(ui->scanAppInfolab);
    top->addWidget(ui->appProgress);
    top->addWidget(ui->appDataExportProgressor);
    layout->addLayout(top);

    // The model belongs to the pane object, not to a widget, so the views only borrow it.
    ui->appArray = new PRAppListModel(this);
    ui->appBroswerView = new QListView(pane);
    ui->appBroswerView->setViewMode(QListView::IconMode);
    // Icons keep the model's own size inside a fixed 110x100 grid cell; word wrap lets long names
    // take two lines.
    ui->appBroswerView->setIconSize(QSize(PRAppListModel::kIconSize, PRAppListModel::kIconSize));
    ui->appBroswerView->setGridSize(QSize(110, 100));
    ui->appBroswerView->setResizeMode(QListView::Adjust);
    ui->appBroswerView->setMovement(QListView::Static);
    ui->appBroswerView->setUniformItemSizes(true);
    ui->appBroswerView->setWordWrap(true);
    // Several apps may be selected. Exporting takes them all, but archiving takes only the first
    // by row.
    ui->appBroswerView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->appBroswerView->setModel(ui->appArray);
    ui->appBroswerView->setMinimumHeight(140);
    // Archive and Export Selected depend on the app selection.
    connect(ui->appBroswerView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRTransferAppPane::updateActions);
    // Choosing an app opens its documents in the outline.
    connect(ui->appBroswerView, &QListView::activated, this, [this](const QModelIndex &index) {
        // expandApp starts the container walk once per root, through claimExpand. Making the root
        // current then leads outlineViewSelectionDidChange to show its top folder in the table.
        if (const PRAppListItem *app = ui->appArray->item(index.row())) {
            expandApp(app->bundleId);
            if (PRAppDirTreeNode *root = ui->appTreeController->appRoot(app->bundleId))
                ui->appOutlineView->setCurrentIndex(ui->appTreeController->indexOfNode(root));
        }
    });

    // The documents: outline, table and preview.
    ui->appTreeController = new PRAppTreeController(this);
    // The outline and the file table share one font, a point smaller than the default.
    ui->appOutlineView = new QTreeView(pane);
    ui->appOutlineView->setModel(ui->appTreeController);
    ui->appOutlineView->setHeaderHidden(true);
    ui->appOutlineView->setUniformRowHeights(true);
    ui->appOutlineView->setIconSize(QSize(18, 18));
    QFont small = ui->appOutlineView->font();
    // One point smaller with a floor of 8. For example 13 gives 12 and 8 stays 8; a pixel-sized
    // font, whose pointSize is -1, gives 8.
    small.setPointSize(qMax(small.pointSize() - 1, 8));
    ui->appOutlineView->setFont(small);
    // Only expanding an app's root (a node with no parent) starts a walk; expanding a deeper
    // folder starts nothing here.
    connect(ui->appOutlineView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        PRPathDirNode *node = ui->appTreeController->dirNodeAt(index);
        PRAppDirTreeNode *app = node ? node->as<PRAppDirTreeNode>() : nullptr;
        if (app && !app->parent())
            expandApp(app->appBundleName());
    });
    // A change of folder in the outline refills the table; see outlineViewSelectionDidChange.
    connect(ui->appOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRTransferAppPane::outlineViewSelectionDidChange);
    // While the list loads, new roots arrive: the outline stays folded.
    connect(ui->appTreeController, &PRPathTreeController::refreshOutlineView, this, [this] {
        // Once the list has finished, the outline's refreshes leave what the user has expanded
        // alone.
        if (!m_finished)
            ui->appOutlineView->collapseAll();
    });

    // The table model reads its rows from the tree controller's nodes, so removing rows there
    // updates the table.
    ui->appFileController = new PRPathFileTableModel(ui->appTreeController, this);
    ui->appFileSorter = new QSortFilterProxyModel(this);
    ui->appFileSorter->setSourceModel(ui->appFileController);
    ui->appTableView = new QTableView(pane);
    ui->appTableView->setModel(ui->appFileSorter);
    ui->appTableView->setSortingEnabled(true);
    // Whole rows are selected, so selectedRows() gives exactly one index per chosen file.
    ui->appTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->appTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->appTableView->verticalHeader()->hide();
    ui->appTableView->horizontalHeader()->setStretchLastSection(true);
    ui->appTableView->setFont(small);
    ui->appTableView->setColumnWidth(0, 220);
    // updateActions runs first so the buttons follow the selection, then the selected file is
    // previewed.
    connect(ui->appTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateActions();
        tableViewSelectionDidChange();
    });
    // A reset drops the selection without a word: another folder, or an
    // app with nothing to show, leaves no row to act on.
    connect(ui->appTableView->model(), &QAbstractItemModel::modelReset, this, &PRTransferAppPane::updateActions);

    // At least 160x160; showPreviewImage scales larger pictures down to the label's size.
    ui->appImageView = new QLabel(pane);
    ui->appImageView->setAlignment(Qt::AlignCenter);
    ui->appImageView->setMinimumSize(160, 160);
    ui->appImageView->setFrameShape(QFrame::StyledPanel);

    // Outline, table with its buttons, and preview, with widths in the ratio 2:4:2.
    auto *documents = new QSplitter(Qt::Horizontal, pane);
    documents->addWidget(ui->appOutlineView);
    auto *tableSide = new QWidget(documents);
    auto *tableLayout = new QVBoxLayout(tableSide);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(ui->appTableView, 1);
    tableLayout->addLayout(buttonRow({ui->addFileAction, ui->selectAllAction, ui->unselectAllAction, ui->deleteAction,
                                      ui->exportFilesAction, ui->exportDocumentsAction}));
    documents->addWidget(tableSide);
    documents->addWidget(ui->appImageView);
    documents->setStretchFactor(0, 2);
    documents->setStretchFactor(1, 4);
    documents->setStretchFactor(2, 2);
    // Folder names need room; the picture less.
    ui->appOutlineView->setMinimumWidth(220);

    // App icons above the documents, in the ratio 2:3.
    auto *split = new QSplitter(Qt::Vertical, pane);
    split->addWidget(ui->appBroswerView);
    split->addWidget(documents);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    // Plain text with word wrap: messages carry file, folder and app names, and those must not be
    // read as markup.
    ui->statusLab = new QLabel(pane);
    ui->statusLab->setTextFormat(Qt::PlainText);
    ui->statusLab->setWordWrap(true);
    layout->addWidget(ui->statusLab);

    // The scan indicators and the copy bar stay hidden until ShowApp or a busy browser shows them.
    showScanning(false);
    ui->appDataExportProgressor->hide();
    // The menus attach to appTableView and appOutlineView, so those must exist first.
    buildMenus();
    // Last, because it names every part, menus included.
    ui->nameParts();
}

void PRTransferAppPane::buildMenus()
{
    // Each item is connected with its menu as context, so the connection ends when the menu is
    // destroyed.
    const auto item = [](QMenu *menu, const QString &text, auto slot) {
        connect(menu->addAction(text), &QAction::triggered, menu, slot);
    };
    // Gives a lambda per column. Sorting is always ascending; the header can still sort the other
    // way.
    const auto sortBy = [this](int column) {
        return [this, column] { ui->appTableView->sortByColumn(column, Qt::AscendingOrder); };
    };
    // Each menu is parented to its view, so it is destroyed along with that view.
    ui->appFileMenu = new QMenu(ui->appTableView);
    item(ui->appFileMenu, tr("Select All"), [this] { AppSelectAll(); });
    item(ui->appFileMenu, tr("Unselect All"), [this] { AppUnSelecteAll(); });
    ui->appFileMenu->addSeparator();
    item(ui->appFileMenu, tr("Export to Folder..."), [this] { AppExportFilestoMac(); });
    item(ui->appFileMenu, tr("Export to Documents"), [this] { AppExportFilestoDocument(); });
    ui->appFileMenu->addSeparator();
    item(ui->appFileMenu, tr("Add File..."), [this] { addFilesToApp(); });
    item(ui->appFileMenu, tr("Delete..."), [this] { AppDeleted(); });
    ui->appFileMenu->addSeparator();
    item(ui->appFileMenu, tr("Sort by Name"), sortBy(PRPathFileTableModel::NameColumn));
    item(ui->appFileMenu, tr("Sort by Size"), sortBy(PRPathFileTableModel::SizeColumn));
    // The table's own Reload stays off: the folder's, in the outline's
    // menu, reads the phone again.
    ui->appFileMenu->addAction(tr("Reload"));
    // Debug-only check: adding or moving an item means updating AppFileMenuItemCount, and
    // FileReloadItem if its index changes.
    Q_ASSERT(ui->appFileMenu->actions().size() == AppFileMenuItemCount);

    // Reload here reads the chosen folder from the phone again, unlike the table menu's inert
    // Reload.
    ui->appDirMenu = new QMenu(ui->appOutlineView);
    item(ui->appDirMenu, tr("Select All Files"), [this] { AppSelectAll(); });
    item(ui->appDirMenu, tr("Add File..."), [this] { addFilesToFolder(); });
    item(ui->appDirMenu, tr("Reload"), [this] { AppDirReload(); });
    // Debug-only check tying the item count to AppDirMenuItemCount.
    Q_ASSERT(ui->appDirMenu->actions().size() == AppDirMenuItemCount);

    for (auto [view, menu] : {std::pair<QAbstractItemView *, QMenu *>{ui->appTableView, ui->appFileMenu},
                              std::pair<QAbstractItemView *, QMenu *>{ui->appOutlineView, ui->appDirMenu}}) {
        // The views emit customContextMenuRequested instead of showing any default menu.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is updated before popup and again on aboutToShow. The point arrives in viewport
        // coordinates and is mapped to global for popup.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, menu](const QPoint &at) {
            menuNeedsUpdate(menu);
            menu->popup(view->viewport()->mapToGlobal(at));
        });
        // However it opens, its items follow the selection.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    }
}

void PRTransferAppPane::menuNeedsUpdate(QMenu *menu)
{
    // A null menu gives an empty list; a menu other than the two known ones is left untouched.
    const QList<QAction *> items = menu ? menu->actions() : QList<QAction *>();
    if (menu == ui->appDirMenu) {
        // Every item of the outline's menu follows whether a folder is selected there.
        const bool on = ui->appOutlineView->selectionModel()->hasSelection();
        for (QAction *a : items)
            a->setEnabled(on);
    } else if (menu == ui->appFileMenu) {
        // Every item follows the table selection except the Reload item at FileReloadItem, which
        // stays disabled even with rows selected.
        const bool on = ui->appTableView->selectionModel()->hasSelection();
        for (qsizetype i = 0; i < items.size(); ++i)
            items.at(i)->setEnabled(on && i != FileReloadItem);
    }
}

void PRTransferAppPane::updateActions()
{
    // A phone is held (m_device not negative) and the browser is idle; almost every action needs
    // both.
    const bool phone = m_device >= 0 && !m_browser->isBusy();
    const bool apps = phone && ui->appBroswerView->selectionModel()->hasSelection();
    const bool rows = phone && ui->appTableView->selectionModel()->hasSelection();
    // A phone of iOS 9 or later answers every archive with UnknownCommand:
    // the control stays off and says why.
    const bool archives = PRAppArchive::canArchive(m_productVersion);
    ui->archiveAction->setEnabled(apps && archives);
    // The reason is only shown once the version has been read, so an unread version never brings a
    // tooltip.
    ui->archiveAction->setToolTip(m_device >= 0 && m_versionRead && !archives
                                      ? PlainText::markup(PRAppArchive::cannotArchiveText(m_productVersion))
                                      : QString());
    ui->installAction->setEnabled(phone);
    ui->exportAppsAction->setEnabled(apps);
    // Export All needs at least one app in the list, not a selection.
    ui->exportAllAppsAction->setEnabled(phone && ui->appArray->rowCount() > 0);
    ui->addFileAction->setEnabled(rows);
    // Selecting and unselecting only touch the table, so a busy browser does not block them.
    ui->selectAllAction->setEnabled(m_device >= 0);
    ui->unselectAllAction->setEnabled(m_device >= 0);
    ui->deleteAction->setEnabled(rows);
    ui->exportFilesAction->setEnabled(rows);
    ui->exportDocumentsAction->setEnabled(rows);
    // Shown exactly while no phone is held.
    ui->noPhoneLab->setVisible(m_device < 0);
}

void PRTransferAppPane::showScanning(bool on)
{
    // All three scan indicators appear and disappear together.
    ui->scanAppImageView->setVisible(on);
    ui->scanAppInfolab->setVisible(on);
    ui->appProgress->setVisible(on);
}

void PRTransferAppPane::tell(const QString &title, const QString &text)
{
    // Goes through the browser, so the pane's notices reach the user the same way as the browser's
    // own.
    m_browser->tell(title, text);
}

bool PRTransferAppPane::isBusy() const
{
    return m_browser->isBusy();
}

bool PRTransferAppPane::hasPendingResults() const
{
    // Counts posted results not yet delivered: runJob increments m_pendingResults and its end
    // callback decrements it, plus what the browser still has pending.
    return m_pendingResults > 0 || m_browser->pendingActions() > 0;
}

// -- The list --------------------------------------------------------------------------

void PRTransferAppPane::runWorker(int deviceId, std::function<void(const Post &post)> work, std::function<void()> gone)
{
    // Adapts work that needs only the post function to runJob's form, which also passes the job
    // control.
    runJob(deviceId, [work = std::move(work)](const devjobs::JobControl &, const Post &post) { work(post); },
           std::move(gone));
}

void PRTransferAppPane::runJob(int deviceId, std::function<void(const devjobs::JobControl &, const Post &)> work,
                               std::function<void()> gone)
{
    // Counted before the job starts; the end callback decrements it whether the work ran or not,
    // so the count returns to zero.
    ++m_pendingResults;
    using Call = std::function<void()>;
    // Handles of jobs that have already ended are dropped first, so m_jobs only grows with jobs
    // still running.
    std::erase_if(m_jobs, [](const devjobs::JobHandle &job) { return job.ended(); });
    m_jobs.push_back(m_lane.start<Call>(
        deviceId,
        [work = std::move(work), cancel = m_cancel](devjobs::JobContext<Call> &job) {
            // Cancelling the job sets that shared flag, so work polling it (the list load,
            // archive, install check) stops.
            job.onCancel([cancel](devjobs::JobError::Kind) { *cancel = true; });
            // post hands a call to job.progress; the last handler given to start runs it, on the
            // side that receives the job's deliveries.
            work(job, [&job](Call call) { job.progress(std::move(call)); });
            return true;
        },
        [this, gone = std::move(gone)](bool ran, const devjobs::JobError &) {
            // If the lane reports that the work never ran, gone stands in for the posts that will
            // never come.
            --m_pendingResults;
            if (!ran && gone)
                gone();
        },
        [](const Call &call) { call(); }));
}

void PRTransferAppPane::actionGone(int deviceId, quint64 generation)
{
    // The report every action gets when its job never ran. finishAction then decides, by
    // generation, whether the pane's own state still shows it.
    PRAppActionReport gone;
    gone.deviceGone = true;
    gone.message = tr("The iPhone was disconnected.");
    finishAction(generation, deviceId, gone);
}

void PRTransferAppPane::ShowApp(int deviceId)
{
    // A negative id means no phone, and then nothing is loaded.
    if (deviceId < 0)
        return;
    if (deviceId != m_device) {
        // A different phone: everything held for the old one is dropped before the new one is
        // taken.
        forget();
        // What the pane asks before touching the phone after a question:
        // has it left meanwhile? The registry tells.
        m_phoneLeft = false;
        // Marks the phone as gone only while it is still the pane's phone. isShownPhone reads the
        // flag after each question.
        m_phoneWatch = m_lane.watch(deviceId, [this, deviceId] { m_phoneLeft = m_phoneLeft || deviceId == m_device; });
    } else if (m_started || m_finished) {
        // Same phone: the list loads once, so a second call while loading or after loading does
        // nothing.
        return;
    }
    m_device = deviceId;
    m_browser->setDevice(PRBrowserDevice(deviceId));
    m_started = true;
    showScanning(true);
    ui->statusLab->clear();
    updateActions();
    Q_EMIT loadStarted(deviceId);

    // Every post of this load carries the generation, so its batches are dropped once the phone is
    // forgotten.
    const quint64 generation = m_generation;
    const auto cancel = m_cancel;
    runWorker(
        deviceId,
        [this, generation, cancel, deviceId](const Post &post) {
            // What the phone can do with its apps depends on its version.
            const auto item = DeviceManager::instance().findItem(deviceId);
            const std::shared_ptr<amd::BaseInfo> info = item ? item->baseInfo() : nullptr;
            const QString version = info ? info->productVersion().value_or(QString()) : QString();
            post([this, generation, version] {
                if (generation != m_generation)
                    return;
                m_productVersion = version;
                m_versionRead = true;
                updateActions();
            });
            PRAppListLoad load(deviceId);
            // Each batch checks the cancel flag and stops the load if it is set; every batch that
            // arrives is still posted to the list.
            const auto result = load.StartAppThread([&](const QList<PRAppListItem> &items) {
                if (*cancel)
                    load.cancel();
                post([this, generation, items] { UpAppImageDataSource(generation, items); });
            });
            // When the phone's list was cut, the number it listed is passed on; otherwise 0, and
            // no note is added.
            const qsizetype listed = load.listCut() ? load.appsListed() : 0;
            // The result is posted after every batch, so the finish handler sees the whole list.
            post([this, generation, result, listed] { ScanAppFinishHandle(generation, result, listed); });
        },
        [this, generation] { ScanAppFinishHandle(generation, PRAppListLoad::Result::DeviceGone, 0); });
}

// A late batch from an earlier phone or load is dropped.
void PRTransferAppPane::UpAppImageDataSource(quint64 generation, const QList<PRAppListItem> &items)
{
    if (generation != m_generation)
        return;
    ui->appArray->append(items);
    // Each app gets its root in the outline, named by its display name and
    // carrying its icon; its container is read when it is opened.
    for (const PRAppListItem &item : items)
        ui->appTreeController->addAppRoot(item.bundleId, item.displayName, item.icon);
    updateActions();
}

// Loaded: the status is set, for example "12 app(s)". With cutFrom 1500 it adds "(the iPhone lists
// 1,500 apps: only the first ... were read)", numbers in the user's locale, filling in
// PRAppListLoad::kMaxApps.
void PRTransferAppPane::ScanAppFinishHandle(quint64 generation, PRAppListLoad::Result result, qsizetype cutFrom)
{
    if (generation != m_generation)
        return;
    showScanning(false);
    m_started = false;
    // Kept before forget(), which sets m_device to -1.
    const int device = m_device;
    // Only a full load marks the pane finished and is announced through loadFinished.
    if (result == PRAppListLoad::Result::Loaded) {
        m_finished = true;
        QString status = tr("%n app(s)", nullptr, ui->appArray->rowCount());
        if (cutFrom > 0)
            status += QLatin1Char(' ')
                      + tr("(the iPhone lists %1 apps: only the first %2 were read)")
                            .arg(QLocale().toString(qint64(cutFrom)), QLocale().toString(PRAppListLoad::kMaxApps));
        ui->statusLab->setText(status);
        updateActions();
        Q_EMIT loadFinished(device);
        return;
    }
    // A load that did not end is forgotten whole, so the next choice of
    // the row loads again instead of showing half a list.
    const QString why = result == PRAppListLoad::Result::DeviceGone
                            ? tr("The iPhone was disconnected while its apps were read.")
                            : result == PRAppListLoad::Result::NoAppService
                                  ? tr("The iPhone's app service could not be opened.")
                                  : tr("The app list was not read.");
    // After forget(), m_device and the browser's device are restored. The pane stays on the phone
    // with m_started and m_finished false, so the next ShowApp for it loads afresh.
    forget();
    m_device = device;
    m_browser->setDevice(PRBrowserDevice(device));
    ui->statusLab->setText(why);
    updateActions();
    // The failure and its reason go to the page through loadFailed.
    Q_EMIT loadFailed(device, why);
}

void PRTransferAppPane::reloadApps()
{
    const int device = m_device;
    if (device < 0)
        return;
    // forget() sets m_device to -1, so ShowApp treats the same id as a new phone and loads it
    // again.
    forget();
    ShowApp(device);
}

void PRTransferAppPane::forget()
{
    // The new generation makes every posted result of earlier jobs a no-op for the widgets.
    ++m_generation;
    *m_cancel = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The handles are moved out first, so m_jobs is empty even if cancelling leads back into the
    // pane.
    for (const devjobs::JobHandle &job : std::exchange(m_jobs, {}))
        job.cancel();
    m_started = false;
    m_finished = false;
    m_productVersion.clear();
    m_versionRead = false;
    m_browser->forget();
    m_exportRows.clear();
    m_exportApps.clear();
    ui->appFileController->setFolder(nullptr);
    ui->appArray->clear();
    ui->appTreeController->clearTree();
    clearPreview();
    showScanning(false);
    ui->appDataExportProgressor->hide();
    // With no phone, updateActions below turns almost everything off and shows noPhoneLab.
    m_device = -1;
    updateActions();
}

void PRTransferAppPane::deviceRemoved(int deviceId)
{
    // Another phone's removal does not concern this pane.
    if (deviceId != m_device)
        return;
    // Taken before forget(), which clears m_started.
    const bool wasLoading = m_started;
    forget();
    ui->statusLab->setText(tr("The iPhone was disconnected."));
    // loadFailed is emitted only when a list load was running; an idle pane just shows the status.
    if (wasLoading)
        Q_EMIT loadFailed(deviceId, tr("The iPhone was disconnected while its apps were read."));
}

// -- Actions ---------------------------------------------------------------------------

bool PRTransferAppPane::startAction(const QString &text)
{
    // When this returns false, the browser did not start the action, and each caller stops there.
    return m_browser->startAction(text);
}

void PRTransferAppPane::endAction(const PRAppActionReport &report, const QString &reveal)
{
    // A folder to reveal is passed only on success; a failed action reveals nothing.
    m_browser->endAction(report.ok, report.message, report.ok ? reveal : QString());
}

void PRTransferAppPane::finishAction(quint64 generation, int deviceId, const PRAppActionReport &report,
                                     const QString &reveal)
{
    // Same generation: the action ends through the browser, as it began.
    if (generation == m_generation) {
        endAction(report, reveal);
        return;
    }
    // Another phone's state now: only the user is told, of the phone it was.
    if (!report.message.isEmpty())
        m_browser->tellEnd(report.ok, report.message, deviceId);
    Q_EMIT actionEnded(report.ok, report.message);
}

bool PRTransferAppPane::isShownPhone(int deviceId, quint64 generation) const
{
    // Four checks, all of which must pass: no forget since the generation was taken, the same
    // phone, a real id, and no report that the phone left.
    return generation == m_generation && deviceId == m_device && deviceId >= 0 && !m_phoneLeft;
}

QList<PRAppRef> PRTransferAppPane::selectedApps() const
{
    // In icon mode each selected app gives one index. Sorting by row makes first() the topmost
    // app, not the one clicked first.
    QList<int> rows;
    for (const QModelIndex &index : ui->appBroswerView->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<PRAppRef> apps;
    for (int row : rows) {
        // Rows with no item are skipped, so the list can be shorter than the selection.
        if (const PRAppListItem *item = ui->appArray->item(row))
            apps.append({item->bundleId, item->shownName()});
    }
    return apps;
}

QList<PRAppRef> PRTransferAppPane::allApps() const
{
    QList<PRAppRef> apps;
    // In list order, the same order as the icons.
    for (const PRAppListItem &item : ui->appArray->items())
        apps.append({item.bundleId, item.shownName()});
    return apps;
}

PRBrowserActions::Rows PRTransferAppPane::selectedRows() const
{
    QList<int> rows;
    // These are proxy rows, sorted, so the file order follows the table's current sort.
    for (const QModelIndex &index : ui->appTableView->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    PRBrowserActions::Rows refs;
    for (int row : rows) {
        // Rows that are not files (folders) give no node and are left out.
        if (const PRAppFileTreeNode *file = fileNodeAtViewRow(row))
            refs.append(rowRef(file));
    }
    return refs;
}

PRAppFileTreeNode *PRTransferAppPane::fileNodeAtViewRow(int row) const
{
    // Proxy row to source row. An invalid mapping gives null rather than a row of the wrong file.
    const QModelIndex source = ui->appFileSorter->mapToSource(ui->appFileSorter->index(row, 0));
    PRPathFileNode *node = source.isValid() ? ui->appFileController->fileNodeAt(source.row()) : nullptr;
    // The as<> cast returns null for nodes that are not app file nodes.
    return node ? node->as<PRAppFileTreeNode>() : nullptr;
}

void PRTransferAppPane::ClickAppArchiveAction()
{
    const QList<PRAppRef> apps = selectedApps();
    // With no app selected, or while the browser is busy, nothing is asked.
    if (apps.isEmpty() || m_browser->isBusy())
        return;
    // An unset chooser counts as a cancelled dialog.
    const QString folder = m_chooseFolder ? m_chooseFolder() : QString();
    if (!folder.isEmpty())
        archiveToFolder(folder);
}

void PRTransferAppPane::archiveToFolder(const QString &exportPath)
{
    const QList<PRAppRef> apps = selectedApps();
    // Also reachable without the dialog, so the checks are repeated here.
    if (apps.isEmpty() || exportPath.isEmpty())
        return;
    // Told before the phone is asked what it can only refuse.
    if (!PRAppArchive::canArchive(m_productVersion)) {
        // The refusal runs as a full start/end action, so the user sees it where any action result
        // appears. If an action is already running, nothing is said.
        if (startAction(tr("Archiving %1...").arg(apps.first().shownName)))
            endAction({false, false, PRAppArchive::cannotArchiveText(m_productVersion), {}, false});
        return;
    }
    // Only the first selected app is archived, as the phone packs one at a time.
    if (!startAction(tr("Archiving %1...").arg(apps.first().shownName)))
        return;
    const PRAppRef app = apps.first();
    const int device = m_device;
    const quint64 generation = m_generation;
    const auto cancel = m_cancel;
    // Runs the archive as a lane job with the cancel flag. Success reveals the folder holding the
    // written file, not the file itself.
    runWorker(device, [=, this](const Post &post) {
        const PRAppActionReport report =
            PRAppArchive::AppArchiveThreader(device, app.bundleId, app.shownName, exportPath, cancel.get());
        post([=, this] {
            finishAction(generation, device, report, report.ok ? QFileInfo(report.writtenPath).path() : QString());
        });
    }, [this, device, generation] { actionGone(device, generation); });
}

void PRTransferAppPane::InstallArchiveSelectedApp()
{
    // No chooser is opened while busy or without a phone.
    if (m_browser->isBusy() || m_device < 0)
        return;
    const QString path = m_chooseArchive ? m_chooseArchive() : QString();
    if (!path.isEmpty())
        installArchive(path);
}

void PRTransferAppPane::installArchive(const QString &archivePath)
{
    // The action starts before the check, so the browser stays busy during the check, the question
    // and the install.
    if (archivePath.isEmpty() || !startAction(tr("Reading %1...").arg(QFileInfo(archivePath).fileName())))
        return;
    const int device = m_device;
    const quint64 generation = m_generation;
    const auto cancel = m_cancel;
    runWorker(device, [=, this](const Post &post) {
        // The archive is checked inside the job, against the default PRAppInstall::Limits, and can
        // be stopped through the cancel flag.
        const PRAppPackageCheck check = PRAppInstall::checkArchive(archivePath, PRAppInstall::Limits(), cancel.get());
        post([=, this] {
            installConfirmed(device, generation, check);
        });
    }, [this, device, generation] { actionGone(device, generation); });
}

void PRTransferAppPane::installConfirmed(int deviceId, quint64 generation, const PRAppPackageCheck &check)
{
    // The one report used whenever the phone is gone, before or after the question.
    PRAppActionReport gone;
    gone.deviceGone = true;
    gone.message = tr("The iPhone was disconnected: nothing was installed.");
    // Nobody is asked about a phone that is no longer there.
    if (!isShownPhone(deviceId, generation)) {
        finishAction(generation, deviceId, gone);
        return;
    }
    // release() ends the browser's action without its notice; the user sees this alert and the
    // status line instead.
    if (check.notArchive) {
        // Its own alert, in place of the notice of other refusals.
        m_browser->release();
        ui->statusLab->setText(check.message);
        if (m_alert)
            m_alert(check.message, tr(" OK "));
        Q_EMIT actionEnded(false, check.message);
        return;
    }
    // Any other refusal ends through endAction with the check's message.
    if (!check.ok) {
        PRAppActionReport refused;
        refused.message = check.message;
        endAction(refused);
        return;
    }
    // Decided from the list shown: an app already listed gets the question about installing over
    // it.
    const bool installed = ui->appArray->rowOf(check.bundleId) >= 0;
    const QString name = PlainText::oneLine(check.displayName);
    const QString question = installed ? tr("Install \"%1\" over the app on the iPhone?").arg(name)
                                       : tr("Install \"%1\" on the iPhone?").arg(name);
    const QString informative = installed ? tr("The app's documents stay on the iPhone.") : QString();
    // An unset m_confirm counts as no.
    const bool yes = m_confirm && m_confirm(question, informative, tr("Install"), tr("Cancel"));
    // The question waits for the user; the phone may have gone meanwhile.
    if (!isShownPhone(deviceId, generation)) {
        finishAction(generation, deviceId, gone);
        return;
    }
    if (!yes) {
        // The user's own answer: said on the status line, not as news.
        m_browser->release();
        ui->statusLab->setText(tr("Nothing was installed."));
        Q_EMIT actionEnded(true, ui->statusLab->text());
        return;
    }
    // The install runs in a new job, with the check's findings.
    runWorker(deviceId, [=, this](const Post &post) {
        const PRAppActionReport report = PRAppInstall::installChecked(deviceId, check);
        post([=, this] {
            finishAction(generation, deviceId, report);
            // The phone's list after the install, whatever it answered.
            if (report.phoneAsked && isShownPhone(deviceId, generation))
                reloadApps();
        });
    }, [this, deviceId, generation] { actionGone(deviceId, generation); });
}

void PRTransferAppPane::AppSelectAll()
{
    // Selects table rows only; the app icons keep their selection.
    ui->appTableView->selectAll();
}

void PRTransferAppPane::AppUnSelecteAll()
{
    ui->appTableView->clearSelection();
}

void PRTransferAppPane::AppDeleted()
{
    // The rows and their phone are taken now, before the question: the
    // answer is about them, and about no other phone shown meanwhile.
    const PRBrowserActions::Rows rows = selectedRows();
    // Nothing is asked with no rows or while busy.
    if (rows.isEmpty() || m_browser->isBusy())
        return;
    // The device and generation are taken before the modal question, which is why isShownPhone can
    // tell that the phone changed meanwhile.
    const int device = m_device;
    const quint64 generation = m_generation;
    // An unset m_confirm, or any answer but the accept button, means nothing is deleted.
    if (!m_confirm
        || !m_confirm(tr(kDeleteQuestion.toUtf8().constData()), tr(kDeleteInformative.toUtf8().constData()),
                      tr("Deleted"), tr("Cancel")))
        return;
    // Once the question closes, no other phone's files are deleted.
    if (!isShownPhone(device, generation)) {
        ui->statusLab->setText(tr("The iPhone the files were on is no longer shown: nothing was deleted."));
        return;
    }
    // The plural form comes from the row count, for example "Deleting 3 file(s)...".
    if (!startAction(tr("Deleting %n file(s)...", nullptr, int(rows.size()))))
        return;
    // The folders are read again, so the rows show what the phone holds
    // after the delete, whatever it did.
    const auto listings = std::make_shared<QList<PRBrowserActions::Listing>>();
    m_browser->run(
        [rows, listings](const devjobs::JobControl &job) {
            const PRBrowserReport report = PRBrowserActions::remove(PRBrowserDevice::of(job), rows, job);
            // Each (app, folder) pair is read once. For example three deleted rows in one folder
            // of one app give a single readFolder.
            QSet<QPair<QString, QString>> folders;
            for (const PRBrowserFileRef &row : rows) {
                const QPair<QString, QString> folder{row.bundleId, PRBrowserActions::folderOf(row.filePath)};
                // If the phone is gone or did not answer, no folder is read, and the listings stay
                // empty.
                if (report.phoneGone() || report.unanswered() || folders.contains(folder))
                    continue;
                folders.insert(folder);
                listings->append(PRBrowserActions::readFolder(
                    PRBrowserDevice::of(job), PRAppDocuments::plan(row.bundleId, row.displayName), folder.second, &job));
            }
            return report;
        },
        [this, rows, listings, generation](const PRBrowserReport &report) {
            // What the phone said it removed goes in any case.
            QList<PRPathFileNode *> gone;
            for (const PRBrowserFileRef &ref : rows) {
                // Only paths in donePaths, those the phone reported removed, are looked up as
                // nodes in the current tree.
                if (PRAppFileTreeNode *node = report.donePaths.contains(ref.filePath) ? rowNode(ref) : nullptr)
                    gone.append(node);
            }
            ui->appTreeController->removeFileRows(gone);
            // A document deleted is no longer shown.
            const bool previewGone = std::any_of(rows.cbegin(), rows.cend(), [&](const PRBrowserFileRef &row) {
                return row.bundleId == m_previewRow.bundleId && row.filePath == m_previewRow.filePath
                       && report.donePaths.contains(row.filePath);
            });
            if (generation == m_generation && !m_previewPath.isEmpty() && previewGone)
                clearPreview();
            // applyListing drops listings from an older generation itself.
            for (const PRBrowserActions::Listing &listing : std::as_const(*listings))
                applyListing(generation, listing);
        });
}

void PRTransferAppPane::AppExportFilestoMac()
{
    // The rows are kept until the sheet ends: exportToFolder uses them, and exportSheetCancelled
    // drops them.
    m_exportRows = selectedRows();
    if (m_exportRows.isEmpty() || m_browser->isBusy())
        return;
    // The page opens the sheet; its end comes back through exportToFolder with the chosen path.
    Q_EMIT exportSheetRequested(TransferExport::AppSelected);
}

void PRTransferAppPane::ExportSelectedAppToMac()
{
    // The same storage as for files, but apps, used when the sheet answers with AppDir.
    m_exportApps = selectedApps();
    if (m_exportApps.isEmpty() || m_browser->isBusy())
        return;
    Q_EMIT exportSheetRequested(TransferExport::AppDir);
}

void PRTransferAppPane::ExportAllAppToMac()
{
    // Every listed app, kept for an AppAll answer.
    m_exportApps = allApps();
    if (m_exportApps.isEmpty() || m_browser->isBusy())
        return;
    Q_EMIT exportSheetRequested(TransferExport::AppAll);
}

void PRTransferAppPane::exportSheetCancelled()
{
    // Nothing stays stored for a later, unrelated sheet.
    m_exportRows.clear();
    m_exportApps.clear();
}

void PRTransferAppPane::exportToFolder(const QString &path, TransferExport which)
{
    // An empty path leaves the stored rows in place.
    if (path.isEmpty())
        return;
    const PRBrowserActions::Rows rows = m_exportRows;
    const QList<PRAppRef> apps = m_exportApps;
    // The stored lists are cleared before the copy, so a second answer with no new request copies
    // nothing.
    m_exportRows.clear();
    m_exportApps.clear();
    // AppSelected copies the stored file rows; any other answer copies whole apps from the stored
    // app list.
    const bool files = which == TransferExport::AppSelected;
    // Kept for showCopyCount's status line, as one line, so a strange path cannot break the text.
    m_copyingTo = PlainText::oneLine(path);
    if ((files ? rows.isEmpty() : apps.isEmpty()) || !startAction(tr("Copying to %1...").arg(m_copyingTo)))
        return;
    // The counted run sends its counts to showCopyCount through the browser's copyCounted signal.
    m_browser->runCounted(
        [=](const devjobs::JobControl &job, const PRCopyCounter &count) {
            const PRBrowserDevice phone = PRBrowserDevice::of(job);
            return files ? PRAppDocuments::ExportSelectedAppToMacThreadHandle(phone, rows, path, true, &job, count)
                         : PRAppDocuments::ExportDirAppToMacThread(phone, apps, path, &job, count);
        },
        path);
}

void PRTransferAppPane::showCopyCount(const PRCopyCount &count)
{
    // The maximum is at least 1, so a count of zero files gives a bar of 0..1 at 0 and not the
    // busy 0..0 bar.
    ui->appDataExportProgressor->setRange(0, std::max(count.totalFiles, 1));
    ui->appDataExportProgressor->setValue(count.files);
    // For example 4 of 10 files and 2 MB reads "Copying to <path>: 4 of 10 file(s), 2 MB", with
    // the size written by TextFormat.
    ui->statusLab->setText(
        tr("Copying to %1: %2 of %n file(s), %3", nullptr, count.totalFiles)
            .arg(m_copyingTo, QLocale().toString(count.files), TextFormat::sizeText(quint64(count.bytes))));
}

void PRTransferAppPane::AppExportFilestoDocument()
{
    // There is no sheet here: the files go straight to documentsFolder().
    const PRBrowserActions::Rows rows = selectedRows();
    if (rows.isEmpty() || !startAction(tr("Copying to Documents...")))
        return;
    const QString folder = documentsFolder();
    // The status line names Documents instead of the full path.
    m_copyingTo = tr("Documents");
    m_browser->runCounted([=](const devjobs::JobControl &job, const PRCopyCounter &count) {
        return PRAppDocuments::ExportSelectedAppToMacThreadHandle(PRBrowserDevice::of(job), rows, folder, false, &job,
                                                                  count);
    });
}

void PRTransferAppPane::addFilesToApp()
{
    const PRBrowserActions::Rows rows = selectedRows();
    // The file goes into the folder that holds the first selected row, in that row's app.
    if (!rows.isEmpty())
        addFileInto({rows.first().bundleId, rows.first().displayName}, PRBrowserActions::folderOf(rows.first().filePath));
}

const PRAppDirTreeNode *PRTransferAppPane::selectedFolder(PRAppRef *app, QString *path) const
{
    // The outline's current index is used, even if it is not selected.
    const QModelIndex current = ui->appOutlineView->selectionModel()->currentIndex();
    PRPathDirNode *node = current.isValid() ? ui->appTreeController->dirNodeAt(current) : nullptr;
    const PRAppDirTreeNode *folder = node ? node->as<PRAppDirTreeNode>() : nullptr;
    // Not an app folder node: no folder, and the out-parameters stay as they were.
    if (!folder)
        return nullptr;
    // An app without a display name is named by its bundle id, as its root.
    *app = {folder->appBundleName(),
            folder->appDisplayName().isEmpty() ? folder->appBundleName() : folder->appDisplayName()};
    *path = folder->filePath().isEmpty() ? QStringLiteral("/") : folder->filePath();
    // The root folder's empty path is given as "/", the form readFolder and applyListing expect
    // for a root.
    return folder;
}

void PRTransferAppPane::addFilesToFolder()
{
    PRAppRef app;
    QString path;
    // Without a folder in the outline, nothing happens.
    if (selectedFolder(&app, &path))
        addFileInto(app, path);
}

void PRTransferAppPane::addFileInto(const PRAppRef &app, const QString &folderPath)
{
    // Needs an idle browser, a phone and an app.
    if (m_browser->isBusy() || m_device < 0 || app.bundleId.isEmpty())
        return;
    // An unset or cancelled chooser adds nothing.
    const QString file = m_chooseFile ? m_chooseFile() : QString();
    if (!file.isEmpty())
        startAdd(app, folderPath, file);
}

void PRTransferAppPane::startAdd(const PRAppRef &app, const QString &folderPath, const QString &localFile,
                                 const QString &replacing)
{
    // Each attempt, including the one after a Replace answer, is a new action of its own.
    if (!startAction(tr("Adding %1...").arg(QFileInfo(localFile).fileName())))
        return;
    const int device = m_device;
    const quint64 generation = m_generation;
    runJob(device, [=, this](const devjobs::JobControl &job, const Post &post) {
        const PRBrowserDevice phone = PRBrowserDevice::of(job);
        using IfTaken = PRBrowserActions::IfTaken;
        // An empty replacing asks the phone to report a name clash. A name given replaces exactly
        // that file.
        const PRBrowserReport report =
            PRBrowserActions::upload(phone, app.bundleId, folderPath, localFile,
                                     replacing.isEmpty() ? IfTaken::Ask : IfTaken::Replace, &job, replacing);
        // The folder as the phone holds it now: a new row, the new size of
        // the one replaced, or what changed there while the user was asked.
        const PRBrowserActions::Listing listing =
            report.error.ok() && report.existingName.isEmpty()
                ? PRBrowserActions::readFolder(phone, PRAppDocuments::plan(app.bundleId, app.shownName), folderPath, &job)
                : PRBrowserActions::Listing();
        // Handled where the posts are delivered: a clash leads to the question, anything else to
        // the folder's new listing and the report.
        post([=, this] {
            if (!report.existingName.isEmpty()) {
                // The question is asked only if nothing was forgotten since; otherwise the add
                // ends as disconnected.
                if (generation == m_generation) {
                    askReplace(device, generation, app, folderPath, localFile, report.existingName);
                } else {
                    PRAppActionReport gone;
                    gone.deviceGone = true;
                    gone.message = tr("The iPhone was disconnected: nothing was added.");
                    finishAction(generation, device, gone);
                }
                return;
            }
            // A failed or clashing upload carries an empty Listing, which applyListing ignores.
            applyListing(generation, listing);
            finishAction(generation, device, appReport(report));
        });
    }, [this, device, generation] { actionGone(device, generation); });
}

void PRTransferAppPane::askReplace(int deviceId, quint64 generation, const PRAppRef &app, const QString &folderPath,
                                   const QString &localFile, const QString &existingName)
{
    // The question is a pause of the add, not work: the pane is free while
    // it is up (and the phone may leave meanwhile).
    m_browser->release();
    // The clashing name as one line, safe to put inside the quoted question.
    const QString name = PlainText::oneLine(existingName);
    const QString question =
        tr("\"%1\" already exists in %2 of \"%3\" on the iPhone. Replace it with the file from this computer?")
            .arg(name, PlainText::oneLine(folderPath), PlainText::oneLine(app.shownName));
    const bool replace =
        m_confirm
        && m_confirm(question, tr("Replacing overwrites the app's document on the iPhone; keeping it adds nothing."),
                     tr("Replace"), tr("Keep"));
    // Checked after the modal question.
    const bool shown = isShownPhone(deviceId, generation);
    if (!shown || !replace) {
        const QString told = shown ? tr("Nothing was added: \"%1\" on the iPhone was kept.").arg(name)
                                   : tr("The iPhone the file was for is no longer shown: nothing was added.");
        // The status line is only written if the pane still shows the same generation.
        if (generation == m_generation)
            ui->statusLab->setText(told);
        // The browser was released before the question, so the end is announced here directly.
        // Keeping the file counts as ok, a gone phone does not.
        Q_EMIT actionEnded(shown, told);
        return;
    }
    // The file the question named, exactly: no other is replaced.
    startAdd(app, folderPath, localFile, existingName);
}

void PRTransferAppPane::AppDirReload()
{
    PRAppRef app;
    QString path;
    // Needs a folder in the outline and a phone.
    if (!selectedFolder(&app, &path) || m_device < 0)
        return;
    const int device = m_device;
    const quint64 generation = m_generation;
    // Not a browser action: it runs beside others and gives no gone callback, so a job that never
    // ran tells nothing.
    runJob(device, [=, this](const devjobs::JobControl &job, const Post &post) {
        const PRBrowserActions::Listing listing = PRBrowserActions::readFolder(
            PRBrowserDevice::of(job), PRAppDocuments::plan(app.bundleId, app.shownName), path, &job);
        post([=, this] {
            applyListing(generation, listing);
            // An unread folder changes no rows; only the status line says so.
            if (generation == m_generation && !listing.read)
                ui->statusLab->setText(tr("The folder %1 could not be read on the iPhone.").arg(path));
        });
    });
}

void PRTransferAppPane::applyListing(quint64 generation, const PRBrowserActions::Listing &listing)
{
    // A stale generation, an unread listing or an app no longer in the tree leaves the outline
    // untouched.
    PRAppDirTreeNode *root =
        generation == m_generation && listing.read ? ui->appTreeController->appRoot(listing.bundleId) : nullptr;
    if (!root)
        return;
    QSet<QString> held;
    // Every entry is merged into the tree, and its path is kept to decide which rows to drop.
    for (const PRPathEntryBatch &batch : listing.batches) {
        for (const PRPathEntry &entry : batch.entries)
            held.insert(entry.filePath);
        ui->appTreeController->fileEntries(batch);
    }
    // Rows are dropped only on a listing that read everything below.
    PRPathDirNode *folder =
        listing.folderPath == QLatin1String("/") ? root : ui->appTreeController->folderAtPath(root, listing.folderPath);
    // An incomplete listing only adds, never removes; a folder not in the tree gives nothing to
    // prune.
    if (!listing.complete || !folder)
        return;
    QList<PRPathFileNode *> gone;
    QList<PRPathDirNode *> folders{folder};
    // A depth-first walk using a stack covers the folder and every folder below it. For example, a
    // complete listing of /Documents holding a.txt removes a row /Documents/old.txt, and any file
    // row in a subfolder whose path the listing lacks.
    while (!folders.isEmpty()) {
        const PRPathDirNode *next = folders.takeLast();
        folders.append(next->children());
        for (PRPathFileNode *row : next->fileChildren()) {
            // Only file rows are dropped; folder nodes stay, even when empty.
            if (row->isFile() && !held.contains(row->filePath()))
                gone.append(row);
        }
    }
    ui->appTreeController->removeFileRows(gone);
}

// -- Documents ----------------------------------------------------------------------------

void PRTransferAppPane::expandApp(const QString &bundleId)
{
    // claimExpand lets each root start its walk only once; later calls do nothing.
    PRAppDirTreeNode *root = ui->appTreeController->appRoot(bundleId);
    if (!root || m_device < 0 || !ui->appTreeController->claimExpand(root))
        return;
    // Counts every walk started.
    ++m_walksStarted;
    const int device = m_device;
    const quint64 generation = m_generation;
    // With no display name, the bundle id names the app, as its root does.
    const QString displayName = root->appDisplayName().isEmpty() ? bundleId : root->appDisplayName();
    const QImage icon = root->appIcon();
    runJob(device, [=, this](const devjobs::JobControl &job, const Post &post) {
        const PRBrowserWalk::Report report = PRAppDocuments::ExpandItemThread(
            PRBrowserDevice::of(job), bundleId, displayName, icon,
            [this, generation, &post](PRPathEntryBatch batch) {
                post([this, generation, batch] {
                    if (generation == m_generation)
                        ui->appTreeController->fileEntries(batch);
                });
            },
            &job);
        post([=, this] {
            if (generation != m_generation)
                return;
            // The walk's message goes to the status line. A notice follows only when the container
            // could not be opened and the phone is still there.
            if (!report.message.isEmpty())
                ui->statusLab->setText(report.message);
            if (report.access == PRBrowserAccess::None && !report.phoneGone())
                tell(tr("Not opened"), report.message);
            // walkEnded gives the number of entries found, or 0 when the job never ran.
            Q_EMIT walkEnded(bundleId, report.entries);
        });
    }, [this, generation, bundleId] {
        if (generation == m_generation)
            Q_EMIT walkEnded(bundleId, 0);
    });
}

void PRTransferAppPane::outlineViewSelectionDidChange()
{
    // Selection changes caused by the tree's own refresh are ignored.
    if (ui->appTreeController->BRefreshTreeFlag())
        return;
    const QModelIndex current = ui->appOutlineView->selectionModel()->currentIndex();
    PRPathDirNode *folder = current.isValid() ? ui->appTreeController->dirNodeAt(current) : nullptr;
    if (!folder)
        return;
    // Choosing an app's root also starts its walk if it has not run.
    if (PRAppDirTreeNode *app = folder->as<PRAppDirTreeNode>(); app && !app->parent())
        expandApp(app->appBundleName());
    // The table shows the folder's files; the old selection is cleared so no rows of the previous
    // folder stay chosen.
    ui->appFileController->setFolder(folder);
    ui->appTableView->clearSelection();
    ui->appTableView->viewport()->update();
}

PRBrowserFileRef PRTransferAppPane::rowRef(const PRAppFileTreeNode *file)
{
    // The local copy is given only for a row already transferred; otherwise the browser must
    // download it.
    const QString copy = file->btransfer() ? file->transferPath() : QString();
    // Maps a file node to the browser's reference: its path, the true flag, the copy, and its
    // app's bundle id and display name.
    return {file->filePath(), true, copy, file->appBundleName(), file->appDisplayName()};
}

PRAppActionReport PRTransferAppPane::appReport(const PRBrowserReport &report)
{
    // Maps the browser's report to the pane's, keeping ok, phone-gone, message and written path.
    return {report.ok, report.phoneGone(), report.message, report.writtenPath};
}

PRAppFileTreeNode *PRTransferAppPane::rowNode(const PRBrowserFileRef &ref) const
{
    PRAppDirTreeNode *root = ui->appTreeController->appRoot(ref.bundleId);
    if (!root)
        return nullptr;
    // "/Documents/a.txt" splits into folder "/Documents" and name "a.txt". "/a.txt" gives an empty
    // folder, which means the app's root.
    const QString parentPath = ref.filePath.section(QLatin1Char('/'), 0, -2);
    PRPathDirNode *folder = parentPath.isEmpty() ? root : ui->appTreeController->folderAtPath(root, parentPath);
    PRPathFileNode *row = folder ? folder->fileChildNamed(ref.filePath.section(QLatin1Char('/'), -1)) : nullptr;
    // Null if the app, the folder or the row is no longer in the tree.
    return row ? row->as<PRAppFileTreeNode>() : nullptr;
}

void PRTransferAppPane::clearPreview()
{
    ui->appImageView->clear();
    m_previewPath.clear();
    // m_previewRow is cleared as well, so AppDeleted no longer matches a file that is not shown.
    m_previewRow = {};
}

void PRTransferAppPane::showPreviewImage(const QImage &image, const QString &path)
{
    // A picture that could not be made shows the generic document image.
    QPixmap pixmap = image.isNull() ? imageNamed(QStringLiteral("document")) : QPixmap::fromImage(image);
    // Only scaled down, keeping the aspect ratio; a smaller picture keeps its own size.
    if (pixmap.width() > ui->appImageView->width() || pixmap.height() > ui->appImageView->height())
        pixmap = pixmap.scaled(ui->appImageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->appImageView->setPixmap(pixmap);
    m_previewPath = path;
    // previewShown gives the local path of the file shown.
    Q_EMIT previewShown(path);
}

void PRTransferAppPane::tableViewSelectionDidChange()
{
    // The row the user selected last (the current one), or the first of
    // the selection.
    QItemSelectionModel *selection = ui->appTableView->selectionModel();
    // The current index wins if its row is selected; otherwise the lowest selected row is used.
    const QModelIndex current = ui->appTableView->currentIndex();
    QList<int> rows;
    for (const QModelIndex &index : selection->selectedRows())
        rows.append(index.row());
    // Without a selection or a phone, the preview stays as it is.
    if (rows.isEmpty() || m_device < 0)
        return;
    const int row = current.isValid() && selection->isRowSelected(current.row(), {})
                        ? current.row()
                        : *std::min_element(rows.cbegin(), rows.cend());
    PRAppFileTreeNode *node = fileNodeAtViewRow(row);
    // Folder rows are never previewed.
    if (!node || !node->isFile())
        return;
    const PRBrowserFileRef ref = rowRef(node);
    // The browser fetches the file up to PRBrowserActions::kMaxPreviewPictureBytes, and the
    // thumbnailer makes the picture from the local copy.
    m_browser->preview(
        ref, PRBrowserActions::kMaxPreviewPictureBytes,
        [](const QString &local) { return PRThumbnailer::makeThumbnail(local, false).image; },
        [this, ref](const QString &local, const QImage &image) {
            // Only a whole copy marks the row copied: a failed download is
            // tried again on the next selection.
            if (local != ref.localCopy) {
                // The row is looked up again by path, because the tree may have changed while the
                // copy ran.
                if (PRAppFileTreeNode *row = rowNode(ref)) {
                    row->setBtransfer(true);
                    row->setTransferPath(local);
                }
            }
            showPreviewImage(image, local);
            // Recorded after the picture is shown, so AppDeleted can tell when this file is
            // removed.
            m_previewRow = ref;
        });
}
