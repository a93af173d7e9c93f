/*
 * Builds and runs one kind's pane inside a widget the page supplies: a tree view over the kind's
 * app tree model, a sortable file table fed by a per-folder model, a preview label, and five
 * actions that the buttons and two context menus share. The actions only emit signals, and the
 * page does the work. Selection changes, model resets and row removals all end in updateActions,
 * which enables each action from the current selections and the two flags that setKindState
 * stores. Choosing a folder refills the table, and choosing exactly one file row emits fileChosen.
 */
#include "maintenance/page/prcleankindpane.h"

#include "filesafety/primages.h"
#include "pathtree/prapptreecontroller.h"
#include "pathtree/prpathfiletablemodel.h"
#include "widgets/prflowlayout.h"

#include <QAction>
#include <QPointer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Handles to widgets and actions owned by their Qt parents (the pane widget or this object); the
// struct only keeps pointers to them.
struct PRCleanKindPane::Ui
{
    // Guarded pointer: view() returns null once the pane widget has been destroyed.
    QPointer<QWidget> view;
    QTreeView *outlineView = nullptr;
    PRPathFileTableModel *fileController = nullptr;
    QSortFilterProxyModel *fileSorter = nullptr;
    QTableView *fileTableView = nullptr;
    QLabel *imageView = nullptr;
    QLabel *titleLabel = nullptr;
    QMenu *fileMenu = nullptr; // junkMenu / cacheMenu / cookieMenu
    QMenu *dirMenu = nullptr;  // junkDirMenu / cacheDirMenu / cookieDirMenu

    QAction *cleanFileAction = nullptr;
    QAction *cleanDirAction = nullptr;
    QAction *cleanAllAction = nullptr;
    QAction *exportFileAction = nullptr;
    QAction *exportDirAction = nullptr;
};

// buildWidgets must run before the naming loop, because it creates every entry named there. The
// final updateActions sets the starting states: with no selection, m_idle true and m_hasFiles
// false, all five actions begin disabled.
PRCleanKindPane::PRCleanKindPane(const QString &title, PRAppTreeController *tree, QWidget *pane, QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_tree(tree)
{
    ui->view = pane;
    buildWidgets(pane, title);
    const struct
    {
        QObject *object;
        const char *name;
    } named[] = {
        {ui->outlineView, "outlineView"},
        {ui->fileController, "fileController"},
        {ui->fileSorter, "fileSorter"},
        {ui->fileTableView, "fileTableView"},
        {ui->imageView, "imageView"},
        {ui->titleLabel, "titleLabel"},
        {ui->fileMenu, "fileMenu"},
        {ui->dirMenu, "dirMenu"},
        {ui->cleanFileAction, "cleanFileAction"},
        {ui->cleanDirAction, "cleanDirAction"},
        {ui->cleanAllAction, "cleanAllAction"},
        {ui->exportFileAction, "exportFileAction"},
        {ui->exportDirAction, "exportDirAction"},
    };
    // The object names let other code find these parts with findChild.
    for (const auto &[object, name] : named)
        object->setObjectName(QLatin1String(name));
    updateActions();
}

PRCleanKindPane::~PRCleanKindPane() = default;

QWidget *PRCleanKindPane::view() const
{
    return ui->view;
}

void PRCleanKindPane::buildWidgets(QWidget *pane, const QString &title)
{
    // Reuses a layout the pane already has, so anything added to it earlier stays above these
    // widgets.
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());
    if (!layout)
        layout = new QVBoxLayout(pane);
    layout->setContentsMargins(8, 8, 8, 8);

    // Each action is owned by this object and re-emits its triggered signal as the given pane
    // signal, so buttons and menu items alike reach the page through one signal.
    const auto action = [this](const QString &text, void (PRCleanKindPane::*signal)()) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, signal);
        return a;
    };
    ui->cleanFileAction = action(tr("Clean Selected Files"), &PRCleanKindPane::cleanFileRequested);
    ui->cleanDirAction = action(tr("Clean This Folder"), &PRCleanKindPane::cleanDirRequested);
    ui->cleanAllAction = action(tr("Clean All"), &PRCleanKindPane::cleanAllRequested);
    ui->exportFileAction = action(tr("Export Selected Files"), &PRCleanKindPane::exportFileRequested);
    ui->exportDirAction = action(tr("Export This Folder"), &PRCleanKindPane::exportDirRequested);

    ui->titleLabel = new QLabel(title, pane);
    QFont head = ui->titleLabel->font();
    head.setBold(true);
    ui->titleLabel->setFont(head);
    layout->addWidget(ui->titleLabel);

    ui->outlineView = new QTreeView(pane);
    ui->outlineView->setModel(m_tree);
    ui->outlineView->setHeaderHidden(true);
    ui->outlineView->setUniformRowHeights(true);
    ui->outlineView->setIconSize(QSize(16, 16));
    ui->outlineView->setMinimumWidth(200);
    ui->outlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont small = ui->outlineView->font();
    // One point smaller than the view's default, never below 8: a 10 pt font gives 9 and an 8 pt
    // font stays 8. A pixel-sized font reports -1 and also gets 8.
    small.setPointSize(qMax(small.pointSize() - 1, 8));
    ui->outlineView->setFont(small);
    // The selection model exists only after setModel, so this connection has to follow it; the
    // same holds for the table's selection connection below.
    connect(ui->outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRCleanKindPane::outlineViewSelectionDidChange);
    connect(m_tree, &PRPathTreeController::refreshOutlineView, this, &PRCleanKindPane::refreshOutlineView);

    // The file model reads the same tree controller, and the proxy in front of it sorts. Table
    // indexes are therefore proxy indexes, not source ones.
    ui->fileController = new PRPathFileTableModel(m_tree, this);
    ui->fileSorter = new QSortFilterProxyModel(this);
    ui->fileSorter->setSourceModel(ui->fileController);
    ui->fileTableView = new QTableView(pane);
    ui->fileTableView->setModel(ui->fileSorter);
    ui->fileTableView->setSortingEnabled(true);
    ui->fileTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->fileTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->fileTableView->verticalHeader()->hide();
    ui->fileTableView->horizontalHeader()->setStretchLastSection(true);
    ui->fileTableView->setFont(small);
    ui->fileTableView->setColumnWidth(0, 220);
    ui->fileTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    // A rescan or the phone leaving resets the tree, which drops the
    // selections without telling: the actions follow the rows left. The
    // models outlive the views at the end; the views end these links.
    const auto follow = [this] {
        // Either view may already be gone while a model still signals. The destroyed handlers
        // below null them, and updateActions reads both views' selection models.
        if (ui->outlineView && ui->fileTableView)
            updateActions();
    };
    connect(m_tree, &QAbstractItemModel::modelReset, ui->outlineView, follow);
    connect(m_tree, &QAbstractItemModel::rowsRemoved, ui->outlineView, follow);
    connect(ui->fileSorter, &QAbstractItemModel::modelReset, ui->fileTableView, follow);
    connect(ui->fileSorter, &QAbstractItemModel::rowsRemoved, ui->fileTableView, follow);
    // Nulling on destruction is what the check in the follow lambda relies on.
    connect(ui->outlineView, &QObject::destroyed, this, [this] { ui->outlineView = nullptr; });
    connect(ui->fileTableView, &QObject::destroyed, this, [this] { ui->fileTableView = nullptr; });
    // Only a single-row selection asks for a preview; several rows or none emit nothing and leave
    // the preview as it was.
    connect(ui->fileTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateActions();
        const QModelIndexList rows = selectedFileIndexes();
        if (rows.size() == 1)
            Q_EMIT fileChosen(rows.first());
    });

    ui->imageView = new QLabel(pane);
    ui->imageView->setAlignment(Qt::AlignCenter);
    ui->imageView->setMinimumSize(160, 160);
    ui->imageView->setFrameShape(QFrame::StyledPanel);

    ui->fileMenu = new QMenu(pane);
    ui->fileMenu->addActions({ui->cleanFileAction, ui->exportFileAction});
    ui->dirMenu = new QMenu(pane);
    ui->dirMenu->addActions({ui->cleanDirAction, ui->exportDirAction, ui->cleanAllAction});
    // The menus share their actions with the buttons: once closed, the
    // buttons follow the selection again.
    connect(ui->fileMenu, &QMenu::aboutToHide, this, &PRCleanKindPane::updateActions, Qt::QueuedConnection);
    connect(ui->dirMenu, &QMenu::aboutToHide, this, &PRCleanKindPane::updateActions, Qt::QueuedConnection);
    // indexAt gives an invalid index for a click beside the rows, and showMenu turns that into a
    // menu with every item disabled.
    connect(ui->fileTableView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        showMenu(ui->fileMenu, ui->fileTableView, ui->fileTableView->indexAt(at), at);
    });
    connect(ui->outlineView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        showMenu(ui->dirMenu, ui->outlineView, ui->outlineView->indexAt(at), at);
    });

    // The buttons wrap rather than cut their titles when the pane is narrow.
    auto *buttons = new PRFlowLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QAction *a :
         {ui->cleanFileAction, ui->cleanDirAction, ui->cleanAllAction, ui->exportFileAction, ui->exportDirAction}) {
        auto *button = new QToolButton(pane);
        button->setDefaultAction(a);
        buttons->addWidget(button);
    }

    // Stretch factors 2:4:2 give the table side about half of any extra width and the outline and
    // preview a quarter each; for example, 400 extra pixels split into roughly 100, 200 and 100.
    auto *split = new QSplitter(Qt::Horizontal, pane);
    split->addWidget(ui->outlineView);
    auto *tableSide = new QWidget(split);
    auto *tableLayout = new QVBoxLayout(tableSide);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(ui->fileTableView, 1);
    tableLayout->addLayout(buttons);
    split->addWidget(tableSide);
    split->addWidget(ui->imageView);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 2);
    layout->addWidget(split, 1);
}

// Enables the items only from whether a row was clicked and ignores the idle flag. The queued
// updateActions after the menu hides restores the usual states.
void PRCleanKindPane::showMenu(QMenu *menu, QWidget *view, const QModelIndex &clicked, const QPoint &at)
{
    auto *itemView = qobject_cast<QAbstractItemView *>(view);
    const bool onRow = clicked.isValid();
    // The menu acts on what it was opened on: a row outside the selection
    // becomes the selection first.
    if (onRow && itemView && !itemView->selectionModel()->isSelected(clicked))
        itemView->selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (QAction *item : menu->actions())
        item->setEnabled(onRow);
    menu->popup(view->mapToGlobal(at));
}

// Stores what the page reports and recomputes the actions at once; the page's own updateActions
// calls this for every kind.
void PRCleanKindPane::setKindState(bool hasFiles, bool idle)
{
    m_hasFiles = hasFiles;
    m_idle = idle;
    updateActions();
}

namespace {

// A folder whose files were all removed stays in the tree; its actions
// would act on nothing.
bool holdsFiles(const PRPathDirNode *folder)
{
    // Depth-first walk with an explicit stack. It returns on the first folder that has a file
    // child, so files three levels down still count. A null start or child is skipped, and an
    // empty subtree gives false.
    QList<const PRPathDirNode *> stack{folder};
    while (!stack.isEmpty()) {
        const PRPathDirNode *at = stack.takeLast();
        if (!at)
            continue;
        if (!at->fileChildren().isEmpty())
            return true;
        for (const PRPathDirNode *child : at->children())
            stack.append(child);
    }
    return false;
}

} // namespace

void PRCleanKindPane::updateActions()
{
    const bool files = !selectedFileIndexes().isEmpty();
    const QModelIndex selected = selectedFolderIndex();
    const bool folder = selected.isValid() && holdsFiles(m_tree->dirNodeAt(selected));
    // The clean actions also need m_idle, while the export actions depend on the selection alone.
    ui->cleanFileAction->setEnabled(files && m_idle);
    ui->exportFileAction->setEnabled(files);
    ui->cleanDirAction->setEnabled(folder && m_idle);
    ui->exportDirAction->setEnabled(folder);
    ui->cleanAllAction->setEnabled(m_hasFiles && m_idle);
}

QModelIndexList PRCleanKindPane::selectedFileIndexes() const
{
    // selectedRows comes in no fixed order; sorting by row in the proxy gives view order, so
    // selecting row 5 and then row 2 yields 2, 5.
    QModelIndexList rows = ui->fileTableView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    return rows;
}

QModelIndex PRCleanKindPane::selectedFolderIndex() const
{
    // If several rows are selected, only the first one returned is used.
    const QModelIndexList rows = ui->outlineView->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void PRCleanKindPane::outlineViewSelectionDidChange()
{
    updateActions();
    // While the tree tells its views of new folders the selection moves on
    // its own; the table follows the user only.
    if (m_tree->BRefreshTreeFlag())
        return;
    // Passes null to the file model when no folder is selected. Clearing the table selection
    // afterward drops rows picked in the previous folder.
    const QModelIndex folder = selectedFolderIndex();
    ui->fileController->setFolder(folder.isValid() ? m_tree->dirNodeAt(folder) : nullptr);
    ui->fileTableView->clearSelection();
}

void PRCleanKindPane::refreshOutlineView()
{
    // Expands only the first top-level row; an empty tree is left as it is.
    if (m_tree->rowCount() > 0)
        ui->outlineView->expand(m_tree->index(0, 0));
    updateActions();
}

void PRCleanKindPane::showPreview(const QImage &image, const QString &iconName)
{
    // A real image is scaled to the label's current size with its aspect kept. Otherwise the label
    // gets a 96x96 icon by name, "document" when no name is given.
    if (!image.isNull()) {
        ui->imageView->setPixmap(QPixmap::fromImage(image).scaled(ui->imageView->size(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation));
        return;
    }
    ui->imageView->setPixmap(imageNamed(iconName.isEmpty() ? QStringLiteral("document") : iconName)
                                 .scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PRCleanKindPane::clearPreview()
{
    ui->imageView->clear();
}
