// The records of the results page by category, with the shared controls
// under the tables: the deleted-only filter, select-all and the ticks.

#include "results/prresultcategories.h"

#include "filesafety/fileopening.h"
#include "filesafety/primages.h"
#include "results/pagetimings.h"
#include "widgets/prconversationview.h"
#include "results/prresultpagehost.h"
#include "results/prresultpreviews.h"
#include "results/prresultwidgets.h"
#include "widgets/prsharedcontrols.h"
#include "results/prthumgrid.h"
#include "results/prtreecontroller.h"
#include "results/prtreemodels.h"
#include "widgets/recordmodels.h"
#include "results/resultintake.h"
#include "results/resultsearch.h"
#include "results/resultsorting.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace {

// Tries each record type in turn and answers with that type's own deleted flag. A photo, a
// social-app file, a backup file or a null node matches none of the casts and counts as not
// deleted, so the deleted-only filter in actCheck drops it.
bool isDeletedRecord(const PRNodeRef &node)
{
    if (auto c = std::dynamic_pointer_cast<PRContactNode>(node))
        return c->bDeleted();
    if (auto t = std::dynamic_pointer_cast<PRMessageTreeNode>(node))
        return t->bdeleted();
    if (auto n = std::dynamic_pointer_cast<PRNoteNode>(node))
        return n->bDeleted();
    if (auto k = std::dynamic_pointer_cast<PRCallHistoryNode>(node))
        return k->bDeleted();
    if (auto b = std::dynamic_pointer_cast<PRBookMarkNode>(node))
        return b->bDeleted();
    if (auto e = std::dynamic_pointer_cast<PRCalenderNode>(node))
        return e->bDeleted();
    return false;
}

// Gives every table the same look and binds its model. Rows are selected whole and several at
// once, rows are 22 pixels high and the vertical header is hidden. Header clicks stay clickable
// because makeTable turns them into sorting, and each column starts at the width its model
// declares.
void styleTable(QTableView *table, PRArrayController *model)
{
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->setFont(lucidaGrande(11));
    for (size_t i = 0; i < model->columns().size(); ++i)
        table->setColumnWidth(int(i), model->columns()[i].width);
}

// Runs after each load (showCategory, a folder change in the tree pane), so widths follow the new
// content. Only the middle columns change. For example, a column declared 80 wide whose cells want
// 500 gets clamp(500, 80, 360) = 360, and one declared 400 wide whose cells want 100 keeps 400.
void fitColumns(QTableView *table, const PRArrayController *model)
{
    // Dates, sizes and counts read whole; free text gets room up to a cap
    // and is cut beyond it. The last column takes what is left. The widths
    // only follow what a load brings: the header's sampling (its first
    // rows) keeps this cheap on a large backup.
    constexpr int kMostFitted = 360;
    // With two columns or fewer the loop below has nothing to fit: column 0 and the last column
    // keep their widths.
    const int last = int(model->columns().size()) - 1;
    QHeaderView *header = table->horizontalHeader();
    // Column 0 is the tick box.
    for (int column = 1; column < last; ++column) {
        // The declared width is the floor: fitting never makes a column narrower than it starts.
        const int least = model->columns()[size_t(column)].width;
        // Public on the base class; the table view hides it.
        const int cells = static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(column);
        // The header's own hint counts too, so a short column never cuts its title.
        const int wanted = std::max(cells, header->sectionSizeHint(column));
        // The upper bound is at least the floor, which keeps clamp's low-not-above-high rule when
        // a column is declared wider than 360.
        table->setColumnWidth(column, std::clamp(wanted, least, std::max(least, kMostFitted)));
    }
}

// Sets the object name and hands back the same pointer, so that making, naming and storing a
// widget fit in one expression.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

// Every widget, model and flag of the category area. The widgets and models have Qt parents (the
// page, a pane or this object), which delete them; the struct only points at them. The search runs
// through the member held here by value.
struct PRResultCategories::Ui
{
    PRButton *photoBtn = nullptr, *contactBtn = nullptr, *messageBtn = nullptr, *noteBtn = nullptr,
             *callBtn = nullptr, *bookMarkBtn = nullptr, *calendarBtn = nullptr, *facetwitterBtn = nullptr,
             *backupBroswerBtn = nullptr;
    // CustomView holds all the panes in one vertical layout; scanproView is the scan pane handed
    // in by the page.
    QWidget *CustomView = nullptr, *scanproView = nullptr;
    QWidget *treeView = nullptr, *photoView = nullptr, *contactView = nullptr, *messageView = nullptr,
            *noteView = nullptr, *callHistoryView = nullptr, *bookMarkView = nullptr, *calenderView = nullptr,
            *facetwitterView = nullptr, *messageTreeView = nullptr;
    // The panes that showCategory and resetForScan switch between: exactly the one chosen is
    // visible.
    QList<QWidget *> panes;
    PRPhotoAndVideoController *photoController = nullptr;
    PRContactController *contactController = nullptr;
    PRMessageController *messageController = nullptr;
    PRMessageTreeController *messageTreeController = nullptr;
    PRCallHistoryController *callHistoryController = nullptr;
    PRNoteController *noteController = nullptr;
    PRBookMarkController *bookMarkController = nullptr;
    PRCalendarController *calendarController = nullptr;
    PRFaceTwitterController *faceTwitterController = nullptr;
    PRTreeOutlineModel *treeController = nullptr;
    PRTreeFileController *treeFileController = nullptr;
    QTableView *photoTableView = nullptr, *contactTableView = nullptr, *messageTableView = nullptr,
               *messageTreeTableView = nullptr, *callHistoryTableView = nullptr, *noteTableView = nullptr,
               *bookMarkTableView = nullptr, *calenderTableView = nullptr, *facetwitterTableView = nullptr,
               *treetableView = nullptr;
    // The table of the category on show. It is null before the first category and after
    // resetForScan. The selection handlers ignore every other table, whose selections change
    // whenever their content is replaced.
    QTableView *currentTableView = nullptr;
    QTreeView *treeOutlineView = nullptr;
    PRSrollThumView *thumView = nullptr;
    QCheckBox *checkBtn = nullptr, *selectAllBtn = nullptr;
    QLabel *selecteFilelab = nullptr;
    QLineEdit *searchlab = nullptr;
    // Single-shot and restarted by every keystroke, so a search starts only 250 ms after typing
    // pauses.
    QTimer *searchDelay = nullptr;
    PRResultPreviews *previews = nullptr;

    PRResultSearch search;
    // The number that the latest search's start returned; an answer carrying any other number is
    // stale and dropped.
    quint64 searchGeneration = 0;
    // Select-all flags, one per category.
    bool bPhotoSelectAll = false, bContctSelectAll = false, bMessageSelectAll = false, bNoteSelectAll = false,
         bCallSelectAll = false, bbookMarkSelectAll = false, bcalenderSelectAll = false,
         bfaceTwitterSelectAll = false;
    // The tables are being emptied: their selections say nothing.
    bool bSelectedNode = false;
    // Set while a tick is being spread to the other selected rows. The ticks those writes set must
    // not be spread again, or the spreading would call itself.
    bool tickingSelection = false;
    // The scan's end has been shown: the records may be searched.
    bool scanShown = false;
};

// Builds the side column of category buttons, the panes with their tables and previews, the tree
// pane, and the footer's filter, select-all and count. It also wires the search box to a delayed
// search. The panes are only parented here; resetForScan puts them into CustomView's layout.
PRResultCategories::PRResultCategories(PRResultPageHost &host, const PRResultIntake &intake, PRTreeController &tree,
                                       PRPageTimings &timings, QWidget *page, QBoxLayout *middle, QWidget *scanPane,
                                       QLineEdit *search, QBoxLayout *footer)
    : QObject(page)
    , m_host(host)
    , m_intake(intake)
    , m_tree(tree)
    , m_timings(timings)
    , ui(std::make_unique<Ui>())
{
    using PRResultWidgets::categoryButton;

    // Category buttons along the side.
    auto *side = new QWidget(page);
    // The object name is what the style sheet's "#categoryColumn" selector matches.
    side->setObjectName(QStringLiteral("categoryColumn"));
    // A plain QWidget paints a style sheet background only with this attribute.
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("#categoryColumn { background: rgb(243, 246, 249); "
                                       "border-right: 1px solid rgb(214, 222, 230); }"));
    side->setFixedWidth(206);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(6, 10, 6, 10);
    sideColumn->setSpacing(2);
    ui->backupBroswerBtn =
        named(categoryButton(side, tr("Backup Files"), QStringLiteral("backupborswerNom")), "backupBroswerBtn");
    // A doubled "&&" shows one ampersand; a single one would mark a keyboard mnemonic.
    ui->photoBtn = named(categoryButton(side, tr("Photo && Video"), QStringLiteral("phone&videoNom")), "photoBtn");
    ui->contactBtn = named(categoryButton(side, tr("Contacts"), QStringLiteral("contactNom")), "contactBtn");
    ui->messageBtn = named(categoryButton(side, tr("Messages"), QStringLiteral("messageNom")), "messageBtn");
    ui->noteBtn = named(categoryButton(side, tr("Notes"), QStringLiteral("noteNom")), "noteBtn");
    ui->callBtn = named(categoryButton(side, tr("Call History"), QStringLiteral("callNom")), "callBtn");
    ui->bookMarkBtn =
        named(categoryButton(side, tr("Safari Bookmarks"), QStringLiteral("Safari-BookMarkNom")), "bookMarkBtn");
    ui->calendarBtn =
        named(categoryButton(side, tr("Calendar"), QStringLiteral("CalendarReminderNom")), "calendarBtn");
    ui->facetwitterBtn =
        named(categoryButton(side, tr("Facebook && Twitter"), QStringLiteral("TwitterFaceBookNom")), "facetwitterBtn");
    // The order here is the order of the buttons down the column; the stretch after them keeps
    // them at the top.
    for (PRButton *b : {ui->backupBroswerBtn, ui->photoBtn, ui->contactBtn, ui->messageBtn, ui->noteBtn, ui->callBtn,
                        ui->bookMarkBtn, ui->calendarBtn, ui->facetwitterBtn})
        sideColumn->addWidget(b);
    sideColumn->addStretch(1);
    middle->addWidget(side);
    // Each button shows its category through the matching act* slot, which hands showCategory that
    // category's pane, table, model and records.
    connect(ui->photoBtn, &QPushButton::clicked, this, &PRResultCategories::actPhoto);
    connect(ui->contactBtn, &QPushButton::clicked, this, &PRResultCategories::actContact);
    connect(ui->messageBtn, &QPushButton::clicked, this, &PRResultCategories::actMessage);
    connect(ui->noteBtn, &QPushButton::clicked, this, &PRResultCategories::actNote);
    connect(ui->callBtn, &QPushButton::clicked, this, &PRResultCategories::actCallHistory);
    connect(ui->bookMarkBtn, &QPushButton::clicked, this, &PRResultCategories::actBookMark);
    connect(ui->calendarBtn, &QPushButton::clicked, this, &PRResultCategories::actCalender);
    connect(ui->facetwitterBtn, &QPushButton::clicked, this, &PRResultCategories::actFaceTwitter);
    connect(ui->backupBroswerBtn, &QPushButton::clicked, this, &PRResultCategories::actBackUpBoswer);

    // The panes, one shown at a time.
    ui->CustomView = named(new QWidget(page), "CustomView");
    auto *panes = new QVBoxLayout(ui->CustomView);
    panes->setContentsMargins(8, 8, 8, 8);
    middle->addWidget(ui->CustomView, 1);
    // The page's scan pane becomes one of the panes, shown while a scan runs and hidden once a
    // category is chosen.
    ui->scanproView = scanPane;
    scanPane->setParent(ui->CustomView);

    // Parented to CustomView but not laid out yet: resetForScan adds each pane to the layout when
    // it is missing.
    auto pane = [this](const char *name) { return named(new QWidget(ui->CustomView), name); };
    ui->treeView = pane("treeView");
    ui->photoView = pane("photoView");
    ui->contactView = pane("contactView");
    ui->messageView = pane("messageView");
    ui->noteView = pane("noteView");
    ui->callHistoryView = pane("callHistoryView");
    ui->bookMarkView = pane("bookMarkView");
    ui->calenderView = pane("calenderView");
    ui->facetwitterView = pane("facetwitterView");
    ui->messageTreeView = pane("messageTreeView");

    // One model per category, owned by this object, so the tables keep their content while another
    // category is shown.
    ui->photoController = named(new PRPhotoAndVideoController(this), "photoController");
    ui->contactController = named(new PRContactController(this), "contactController");
    ui->messageController = named(new PRMessageController(this), "messageController");
    ui->messageTreeController = named(new PRMessageTreeController(this), "messageTreeController");
    ui->callHistoryController = named(new PRCallHistoryController(this), "callHistoryController");
    ui->noteController = named(new PRNoteController(this), "noteController");
    ui->bookMarkController = named(new PRBookMarkController(this), "bookMarkController");
    ui->calendarController = named(new PRCalendarController(this), "calendarController");
    ui->faceTwitterController = named(new PRFaceTwitterController(this), "faceTwitterController");
    // makeTable connects sorting, ticks and selection for each table in the same way.
    ui->photoTableView = named(makeTable(ui->photoController, ui->photoView), "photoTableView");
    ui->contactTableView = named(makeTable(ui->contactController, ui->contactView), "contactTableView");
    ui->messageTableView = named(makeTable(ui->messageController, ui->messageView), "messageTableView");
    ui->messageTreeTableView =
        named(makeTable(ui->messageTreeController, ui->messageTreeView), "messageTreeTableView");
    ui->callHistoryTableView =
        named(makeTable(ui->callHistoryController, ui->callHistoryView), "callHistoryTableView");
    ui->noteTableView = named(makeTable(ui->noteController, ui->noteView), "noteTableView");
    ui->bookMarkTableView = named(makeTable(ui->bookMarkController, ui->bookMarkView), "bookMarkTableView");
    ui->calenderTableView = named(makeTable(ui->calendarController, ui->calenderView), "calenderTableView");
    ui->facetwitterTableView =
        named(makeTable(ui->faceTwitterController, ui->facetwitterView), "facetwitterTableView");
    // The file table of the tree pane is made bare; buildTreePane styles it with the tree's file
    // model and wires its own handlers.
    ui->treetableView = named(new QTableView(ui->treeView), "treetableView");

    // Made with the page and then owned by this object, so the previews go with the categories.
    ui->previews = new PRResultPreviews(page);
    ui->previews->setParent(this);
    const PRResultPreviews &previews = *ui->previews;

    // Photos and videos show as a grid of thumbnails; their table stays
    // behind it for the selection and the sorting.
    ui->thumView = named(new PRSrollThumView(ui->photoView), "thumView");
    // Hidden but still in use: its model holds the photos' order and ticks, which select-all and
    // the sort actions work on.
    ui->photoTableView->hide();
    placeWithPreview(ui->photoView, ui->thumView, previews.panel(Category::Photo));
    // A tick set in the grid changes the same count as a tick set in a table.
    connect(ui->thumView, &PRSrollThumView::tickChanged, this, [this](bool on) { onTickChanged(on); });
    connect(ui->thumView, &PRSrollThumView::currentRowChanged, this, [this](int row) {
        // A row with no record shows no preview.
        if (auto node = ui->thumView->thumModel()->record(row))
            ui->previews->showRecord(Category::Photo, node);
    });
    // The table's header is out of sight behind the grid: its sorting is on
    // the grid's menu, and the grid shows the table's new order.
    ui->thumView->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each action sorts the hidden table as a header click would, then rebuilds the grid from the
    // model's new order. The object names are "sortPhotosByName" and "sortPhotosBySize".
    for (const auto &[title, column] : {std::pair{tr("Sort by Name"), QStringLiteral("Name")},
                                        std::pair{tr("Sort by Size"), QStringLiteral("Size")}}) {
        auto *sort = new QAction(title, ui->thumView);
        sort->setObjectName(QStringLiteral("sortPhotosBy") + column);
        connect(sort, &QAction::triggered, this, [this, column] {
            tableViewDidClickTableColumn(ui->photoTableView, ui->photoController->columnOf(column));
            // The model hands back generic nodes; the grid needs photo nodes, so each one is cast
            // back.
            PRPhotoAndVideoRecords sorted;
            for (const PRNodeRef &node : ui->photoController->arrangedObjects())
                sorted << std::dynamic_pointer_cast<PRPhotoAndVideoNode>(node);
            ui->thumView->showPreivewNodeView(sorted);
        });
        ui->thumView->addAction(sort);
    }
    placeWithPreview(ui->contactView, ui->contactTableView, previews.panel(Category::Contact));
    placeWithPreview(ui->messageTreeView, ui->messageTreeTableView, previews.panel(Category::Message));
    // The flat message table gets no preview, and categoryOf has no category for it, so selecting
    // its rows shows nothing.
    placeWithPreview(ui->messageView, ui->messageTableView, nullptr);
    placeWithPreview(ui->callHistoryView, ui->callHistoryTableView, previews.panel(Category::CallHistory));
    placeWithPreview(ui->noteView, ui->noteTableView, previews.panel(Category::Note));
    placeWithPreview(ui->bookMarkView, ui->bookMarkTableView, previews.panel(Category::BookMark));
    placeWithPreview(ui->calenderView, ui->calenderTableView, previews.panel(Category::Calender));
    placeWithPreview(ui->facetwitterView, ui->facetwitterTableView, previews.panel(Category::FaceTwitter));
    // The previews' open request only takes effect when the social-app table is on show (see
    // actPreView).
    connect(ui->previews, &PRResultPreviews::openRequested, this, &PRResultCategories::actPreView);
    buildTreePane();

    // The category's shared controls under the tables.
    ui->checkBtn = named(new QCheckBox(page), "checkBtn");
    // The select-all box stays hidden until showScanEnd. The deleted-only box is shown per
    // category by showCategory.
    ui->selectAllBtn = named(new QCheckBox(tr("Select All"), page), "selectAllBtn");
    ui->selecteFilelab = named(PRResultWidgets::elidedLabel(page, 11), "selecteFilelab");
    footer->addWidget(ui->selectAllBtn);
    footer->addWidget(ui->checkBtn);
    footer->addWidget(ui->selecteFilelab, 1);
    ui->checkBtn->setText(tr("Only dispaly deleted files"));
    ui->checkBtn->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(217, 81, 30); }"));
    ui->selectAllBtn->hide();
    connect(ui->checkBtn, &QCheckBox::clicked, this, &PRResultCategories::actCheck);
    connect(ui->selectAllBtn, &QCheckBox::clicked, this, &PRResultCategories::ClickSelectAll);

    ui->searchlab = search;
    connect(&ui->search, &PRResultSearch::searchFinished, this, &PRResultCategories::showSearchResults);
    // Typing restarts the timer through the textChanged connection below. When the timer runs out,
    // the search box's text as it stands then is searched.
    ui->searchDelay = new QTimer(this);
    ui->searchDelay->setSingleShot(true);
    ui->searchDelay->setInterval(250);
    connect(ui->searchDelay, &QTimer::timeout, this, [this] { StartSearchThread(ui->searchlab->text()); });
    connect(search, &QLineEdit::textChanged, ui->searchDelay, qOverload<>(&QTimer::start));

    // The scan pane comes first so that resetForScan's loop shows it and hides all the others.
    ui->panes = {ui->scanproView,     ui->treeView,     ui->photoView,    ui->contactView,
                 ui->messageView,     ui->noteView,     ui->callHistoryView, ui->bookMarkView,
                 ui->calenderView,    ui->facetwitterView, ui->messageTreeView};
}

// Stops the search worker and the grid's worker before ui and its models are destroyed after this
// body, so neither is still running on them.
PRResultCategories::~PRResultCategories()
{
    ui->search.cancelAndWait();
    ui->thumView->cancelAndWait();
}

const PRResultPreviews &PRResultCategories::previews() const
{
    return *ui->previews;
}

QTableView *PRResultCategories::currentTableView() const
{
    return ui->currentTableView;
}

// Makes a category's table. A header click sorts it, and a tick changes the count and may spread
// to the other selected rows. A selection change shows a preview only while this table is the
// current one.
QTableView *PRResultCategories::makeTable(PRArrayController *model, QWidget *pane)
{
    auto *table = new QTableView(pane);
    styleTable(table, model);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, table](int column) { tableViewDidClickTableColumn(table, column); });
    // The count is changed before the tick is spread. If the spread writes raise tickChanged
    // again, tickingSelection keeps them from spreading further.
    connect(model, &PRArrayController::tickChanged, this, [this, table](int row, bool on) {
        onTickChanged(on);
        followTickToSelection(table, row, on);
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, table] {
        if (table == ui->currentTableView)
            tableViewSelectionDidChange();
    });
    return table;
}

// Puts the table in its pane, beside its preview when there is one; a null preview lets the table
// fill the pane.
void PRResultCategories::placeWithPreview(QWidget *pane, QWidget *table, QWidget *preview)
{
    auto *layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!preview) {
        layout->addWidget(table);
        return;
    }
    auto *splitter = new QSplitter(Qt::Horizontal, pane);
    splitter->addWidget(table);
    // A long contact or note scrolls inside its preview instead of making
    // the window taller; the conversation view scrolls by itself.
    if (preview->findChild<PRConversationView *>()) {
        splitter->addWidget(preview);
    } else {
        // The scroll area takes the preview's width bounds, so the splitter cannot widen or narrow
        // it past what the preview allows.
        auto *scroll = new QScrollArea(pane);
        scroll->setWidget(preview);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumWidth(preview->minimumWidth());
        scroll->setMaximumWidth(preview->maximumWidth());
        splitter->addWidget(scroll);
    }
    // The table gets three parts of any extra width and the preview two; neither side can be
    // collapsed to nothing.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);
}

// The backup-file pane: the outline of folders, the chosen folder's files, and the file preview
// side by side. Both models read the page's tree controller. Ticks flow both ways between the
// outline and the file table.
void PRResultCategories::buildTreePane()
{
    QWidget *filePreview = ui->previews->panel(Category::BackUp);
    ui->treeController = named(new PRTreeOutlineModel(&m_tree, this), "treeController");
    ui->treeFileController = named(new PRTreeFileController(&m_tree, this), "treeFileController");
    ui->treeOutlineView = named(new QTreeView(ui->treeView), "treeOutlineView");
    ui->treeOutlineView->setModel(ui->treeController);
    ui->treeOutlineView->setHeaderHidden(false);
    ui->treeOutlineView->setUniformRowHeights(true);
    ui->treeOutlineView->setMinimumWidth(180);
    styleTable(ui->treetableView, ui->treeFileController);

    // A folder shows its files; a file shows its picture or its type.
    connect(ui->treeOutlineView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The selection is cleared because the rows selected in the previous folder say
                // nothing about this one's files.
                ui->treeFileController->showFolder(ui->treeController->folderAt(current));
                fitColumns(ui->treetableView, ui->treeFileController);
                ui->treetableView->clearSelection();
            });
    connect(ui->treetableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (ui->currentTableView == ui->treetableView)
            tableViewSelectionDidChange();
    });
    // Ticks: the folders follow the files and the files the folders.
    connect(ui->treeFileController, &PRTreeFileController::filesTicked, this, [this] {
        ui->treeController->refreshStates();
        showSelectionCount();
    });
    // A tick on a folder ticks its files: the file table refreshes. The select-all box tracks the
    // whole tree only while the backup files are on show.
    connect(ui->treeController, &PRTreeOutlineModel::selectionChanged, this, [this] {
        ui->treeFileController->refreshTicks();
        showSelectionCount();
        if (m_category == Category::BackUp)
            ui->selectAllBtn->setChecked(wholeTreeTicked());
    });
    // The same spreading as followTickToSelection, done through the file model's own call: only a
    // tick on a selected row reaches the other selected rows.
    connect(ui->treeFileController, &PRArrayController::tickChanged, this, [this](int row, bool on) {
        if (ui->tickingSelection || !ui->treetableView->selectionModel()->isRowSelected(row, {}))
            return;
        QList<int> rows;
        for (const QModelIndex &selected : ui->treetableView->selectionModel()->selectedRows())
            if (selected.row() != row)
                rows << selected.row();
        ui->tickingSelection = true;
        ui->treeFileController->setRowsSelected(rows, on);
        ui->tickingSelection = false;
    });

    // Starts at 240, 460 and 200 pixels; extra width goes 2:4:1 to the outline, the files and the
    // preview.
    auto *layout = new QHBoxLayout(ui->treeView);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, ui->treeView);
    splitter->addWidget(ui->treeOutlineView);
    splitter->addWidget(ui->treetableView);
    splitter->addWidget(filePreview);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 4);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({240, 460, 200});
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);
}

// Returns the area to its state before a scan: only the scan pane shown, no category or current
// table, the footer hidden, the count at zero, the buttons disabled and every select-all flag
// cleared.
void PRResultCategories::resetForScan()
{
    for (QWidget *pane : ui->panes) {
        // indexOf guards against adding a pane twice when a second scan starts.
        if (ui->CustomView->layout()->indexOf(pane) < 0)
            ui->CustomView->layout()->addWidget(pane);
        pane->setVisible(pane == ui->scanproView);
    }
    ui->previews->hideMedia();
    m_category = Category::None;
    ui->currentTableView = nullptr;
    ui->scanShown = false;

    ui->checkBtn->setChecked(false);
    ui->checkBtn->hide();
    ui->selectAllBtn->setChecked(false);
    ui->selectAllBtn->hide();
    ui->selecteFilelab->hide();
    m_selectedFilesNum = 0;
    setButtonsEnabled(false);

    // Only these five buttons get their normal icon back here; showCategory sets every button's
    // icon when a category is chosen.
    ui->photoBtn->setIcon(iconNamed(QStringLiteral("phone&videoNom")));
    ui->contactBtn->setIcon(iconNamed(QStringLiteral("contactNom")));
    ui->messageBtn->setIcon(iconNamed(QStringLiteral("messageNom")));
    ui->noteBtn->setIcon(iconNamed(QStringLiteral("noteNom")));
    ui->callBtn->setIcon(iconNamed(QStringLiteral("callNom")));

    auto widen = [](QTableView *table, PRArrayController *model, const QString &id, int width) {
        // A model without that column answers a negative index, and its widths are left alone.
        const int column = model->columnOf(id);
        if (column >= 0)
            table->setColumnWidth(column, width);
    };
    widen(ui->messageTableView, ui->messageController, QStringLiteral("Content"), 240);
    widen(ui->noteTableView, ui->noteController, QStringLiteral("Content"), 307);
    widen(ui->callHistoryTableView, ui->callHistoryController, QStringLiteral("Phone"), 174);
    widen(ui->contactTableView, ui->contactController, QStringLiteral("Name"), 200);

    ui->bPhotoSelectAll = ui->bContctSelectAll = ui->bMessageSelectAll = ui->bNoteSelectAll = ui->bCallSelectAll =
        ui->bbookMarkSelectAll = ui->bcalenderSelectAll = ui->bfaceTwitterSelectAll = false;
}

// Opens the results once the scan is shown. Searches may run from now on, the controls and buttons
// come up, and the outline reloads (timed as model work). The backup files are the first category
// shown.
void PRResultCategories::showScanEnd()
{
    ui->scanShown = true;
    ui->selectAllBtn->show();
    ui->checkBtn->show();
    setButtonsEnabled(true);
    PRPageTimings::Scope took(m_timings, PRPageTimings::Models);
    ui->treeController->reload();
    actBackUpBoswer();
}

// Hands every table's records to the caller and leaves the views empty. The vector's order is
// fixed: photos, contacts, messages, conversations, notes, calls, bookmarks, calendar, social
// files, tree files.
std::vector<QList<PRNodeRef>> PRResultCategories::takeContents()
{
    // Nothing may read the records once they are handed over: the workers
    // that do stop first, and every view lets go.
    ui->search.cancelAndWait();
    ui->thumView->cancelAndWait();
    ui->thumView->showPreivewNodeView({});
    std::vector<QList<PRNodeRef>> tables;
    // Emptying the tables changes their selections; this flag keeps tableViewSelectionDidChange
    // from showing a preview of a record being taken.
    ui->bSelectedNode = true;
    for (PRArrayController *c : std::initializer_list<PRArrayController *>{
             ui->photoController, ui->contactController, ui->messageController, ui->messageTreeController,
             ui->noteController, ui->callHistoryController, ui->bookMarkController, ui->calendarController,
             ui->faceTwitterController, ui->treeFileController})
        tables.push_back(c->takeContent());
    ui->treeController->clear();
    ui->bSelectedNode = false;
    return tables;
}

void PRResultCategories::setButtonsEnabled(bool on)
{
    for (PRButton *b : {ui->photoBtn, ui->contactBtn, ui->messageBtn, ui->noteBtn, ui->callBtn, ui->backupBroswerBtn,
                        ui->bookMarkBtn, ui->calendarBtn, ui->facetwitterBtn})
        b->setEnabled(on);
}

// The records of a category as generic nodes. Only the sizes are compared: a contact list of 120
// made at the scan's end against 125 contacts now is rebuilt from the 125. Backup and None have no
// list and give an empty one.
QList<PRNodeRef> PRResultCategories::recordsOf(Category category) const
{
    // The lists made at the scan's end are shared; one that does not match
    // its array (no scan's end since the records came) is made afresh.
    const PRResultIntake::TableLists &lists = m_intake.tableLists();
    auto nodes = [](const QList<PRNodeRef> &made, const auto &records) {
        return made.size() == records.size() ? made : asNodes(records);
    };
    switch (category) {
    case Category::Photo: return nodes(lists.photoAndVideo, m_intake.photoAndVideoArray);
    case Category::Contact: return nodes(lists.contact, m_intake.contactArray);
    case Category::Message: return nodes(lists.conversation, m_intake.messageTreeArray);
    case Category::CallHistory: return nodes(lists.callHistory, m_intake.callHistoryArray);
    case Category::Note: return nodes(lists.note, m_intake.noteArray);
    case Category::BookMark: return nodes(lists.bookMark, m_intake.bookMarkArray);
    case Category::Calender: return nodes(lists.calender, m_intake.calenderArray);
    case Category::FaceTwitter: return nodes(lists.faceTwitter, m_intake.faceTwitterArray);
    case Category::BackUp:
    case Category::None: break;
    }
    return {};
}

// Null for a null table or a table whose model is not an array controller.
PRArrayController *PRResultCategories::controllerOf(QTableView *table) const
{
    return table ? qobject_cast<PRArrayController *>(table->model()) : nullptr;
}

// The flat message table is not listed and gives None, as does any table not listed here.
PRResultCategories::Category PRResultCategories::categoryOf(QTableView *table) const
{
    const std::pair<QTableView *, Category> tables[] = {
        {ui->photoTableView, Category::Photo},         {ui->contactTableView, Category::Contact},
        {ui->callHistoryTableView, Category::CallHistory}, {ui->noteTableView, Category::Note},
        {ui->bookMarkTableView, Category::BookMark},   {ui->calenderTableView, Category::Calender},
        {ui->facetwitterTableView, Category::FaceTwitter}, {ui->treetableView, Category::BackUp},
        {ui->messageTreeTableView, Category::Message}};
    for (const auto &[t, category] : tables)
        if (t == table)
            return category;
    return Category::None;
}

// Does nothing for a null or empty table. Otherwise it selects row 0 whole and makes it current,
// which fires the table's selectionChanged and so shows that record's preview when the table is
// current.
void PRResultCategories::selectFirstRow(QTableView *table)
{
    if (!table || table->model()->rowCount() == 0)
        return;
    table->clearSelection();
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setCurrentIndex(table->model()->index(0, 0));
}

// Switches the area to one category. The order matters: the old search stops first, so it cannot
// fill the new table. The current table is set before the content is loaded, because
// selectFirstRow's selection change is only handled for the current table. A null controller (the
// backup files) leaves the table's content as it is.
void PRResultCategories::showCategory(Category category, QWidget *pane, QTableView *table,
                                      PRArrayController *controller, const QList<PRNodeRef> &records, bool showCheck,
                                      bool selectAll)
{
    // A search of the category left must not fill this one's table.
    ui->search.cancelAndWait();
    m_category = category;
    Q_EMIT categoryShown(category);
    ui->checkBtn->setVisible(showCheck);
    if (showCheck)
        ui->checkBtn->setChecked(false);
    // The button of the shown category gets its "on" icon and the pressed style; every other
    // button gets its normal icon and a hover style.
    const struct
    {
        PRButton *button;
        Category category;
        const char *on;
        const char *normal;
    } images[] = {{ui->photoBtn, Category::Photo, "phone&videoOn", "phone&videoNom"},
                  {ui->contactBtn, Category::Contact, "contactOn", "contactNom"},
                  {ui->messageBtn, Category::Message, "messageOn", "messageNom"},
                  {ui->noteBtn, Category::Note, "noteOn", "noteNom"},
                  {ui->callBtn, Category::CallHistory, "callOn", "callNom"},
                  {ui->bookMarkBtn, Category::BookMark, "Safari-BookMarkOn", "Safari-BookMarkNom"},
                  {ui->calendarBtn, Category::Calender, "CalendarReminderOn", "CalendarReminderNom"},
                  {ui->facetwitterBtn, Category::FaceTwitter, "TwitterFaceBookOn", "TwitterFaceBookNom"},
                  {ui->backupBroswerBtn, Category::BackUp, "backupborswerDown", "backupborswerNom"}};
    for (const auto &i : images) {
        const bool pressed = i.category == category;
        i.button->setIcon(iconNamed(QLatin1String(pressed ? i.on : i.normal)));
        i.button->setStyleSheet(pressed ? QStringLiteral("PRButton { text-align: left; padding-left: 10px; border: "
                                                         "none; background: rgb(157, 181, 212); color: white; }")
                                        : QStringLiteral("PRButton { text-align: left; padding-left: 10px; border: "
                                                         "none; } PRButton:hover { background: rgb(227, 234, 239); }"));
    }
    ui->currentTableView = table;
    for (QWidget *p : ui->panes)
        p->setVisible(p == pane);
    if (controller) {
        PRPageTimings::Scope took(m_timings, PRPageTimings::Models);
        controller->setContent(records);
        fitColumns(table, controller);
        selectFirstRow(table);
    }
    // The backup files' select-all box reflects the tree itself; every other category's box shows
    // the flag it kept.
    ui->selectAllBtn->setChecked(category == Category::BackUp ? wholeTreeTicked() : selectAll);
    ui->previews->updateFieldsVisibility(m_category, isCurrentRecordsEmpty());
    // The search box's text holds for whichever category is shown.
    if (!ui->searchlab->text().isEmpty())
        StartSearchThread(ui->searchlab->text());
}

// The grid is fed the scan's own array, not the table's order, so it shows the scan's order until
// a sort action reorders it.
void PRResultCategories::actPhoto()
{
    showCategory(Category::Photo, ui->photoView, ui->photoTableView, ui->photoController, recordsOf(Category::Photo),
                 false, ui->bPhotoSelectAll);
    ui->thumView->showPreivewNodeView(m_intake.photoAndVideoArray);
}

void PRResultCategories::actContact()
{
    showCategory(Category::Contact, ui->contactView, ui->contactTableView, ui->contactController,
                 recordsOf(Category::Contact), true, ui->bContctSelectAll);
}

void PRResultCategories::actMessage()
{
    showCategory(Category::Message, ui->messageTreeView, ui->messageTreeTableView, ui->messageTreeController,
                 recordsOf(Category::Message), true, ui->bMessageSelectAll);
}

void PRResultCategories::actCallHistory()
{
    showCategory(Category::CallHistory, ui->callHistoryView, ui->callHistoryTableView, ui->callHistoryController,
                 recordsOf(Category::CallHistory), true, ui->bCallSelectAll);
}

void PRResultCategories::actNote()
{
    showCategory(Category::Note, ui->noteView, ui->noteTableView, ui->noteController, recordsOf(Category::Note), true,
                 ui->bNoteSelectAll);
}

void PRResultCategories::actBookMark()
{
    showCategory(Category::BookMark, ui->bookMarkView, ui->bookMarkTableView, ui->bookMarkController,
                 recordsOf(Category::BookMark), true, ui->bbookMarkSelectAll);
}

void PRResultCategories::actCalender()
{
    showCategory(Category::Calender, ui->calenderView, ui->calenderTableView, ui->calendarController,
                 recordsOf(Category::Calender), true, ui->bcalenderSelectAll);
}

// Social-app files get no deleted-only filter, and StartSearchThread has no search kind for them.
void PRResultCategories::actFaceTwitter()
{
    showCategory(Category::FaceTwitter, ui->facetwitterView, ui->facetwitterTableView, ui->faceTwitterController,
                 recordsOf(Category::FaceTwitter), false, ui->bfaceTwitterSelectAll);
}

// No model and no records: the tree pane keeps its models. Showing it also expands the first top
// folder.
void PRResultCategories::actBackUpBoswer()
{
    showCategory(Category::BackUp, ui->treeView, ui->treetableView, nullptr, {}, false, false);
    refreshOutlineView();
}

// Expands only the first top-level row; an empty outline is left as it is.
void PRResultCategories::refreshOutlineView()
{
    if (ui->treeController->rowCount() > 0)
        ui->treeOutlineView->expand(ui->treeController->index(0, 0));
}

// Sorts what the table shows now, so a search's matches or the deleted filter stay in force.
// Photos, contacts, the flat message table and calls have their own sort kinds; every other table
// sorts as Other. A column that sortForColumn cannot sort changes nothing.
void PRResultCategories::tableViewDidClickTableColumn(QTableView *table, int column)
{
    PRArrayController *controller = controllerOf(table);
    if (!controller)
        return;
    PRSortTable kind = PRSortTable::Other;
    if (table == ui->photoTableView)
        kind = PRSortTable::Photo;
    else if (table == ui->contactTableView)
        kind = PRSortTable::Contact;
    else if (table == ui->messageTableView)
        kind = PRSortTable::Message;
    else if (table == ui->callHistoryTableView)
        kind = PRSortTable::Call;
    QList<PRNodeRef> content = controller->arrangedObjects();
    if (!PRResultSorting::sortForColumn(kind, controller->columnIdentifier(column), content))
        return;
    controller->setContent(content);
    selectFirstRow(table);
}

// Photos, bookmarks, social-app files and the backup files have no search kind, and nothing is
// searched before the scan is shown. Empty text stops any search and reloads the category's whole
// table. That reload runs showCategory, which does not search again because the text is empty.
void PRResultCategories::StartSearchThread(const QString &text)
{
    PRSearchKind kind = PRSearchKind::None;
    switch (m_category) {
    case Category::Message: kind = PRSearchKind::Conversation; break;
    case Category::Contact: kind = PRSearchKind::Contact; break;
    case Category::Note: kind = PRSearchKind::Note; break;
    case Category::CallHistory: kind = PRSearchKind::Call; break;
    case Category::Calender: kind = PRSearchKind::Calendar; break;
    default: break;
    }
    // A category without a search shows its whole table whatever the box holds.
    if (!ui->scanShown || kind == PRSearchKind::None)
        return;
    if (text.isEmpty()) {
        ui->search.cancelAndWait();
        returnOriginTableView();
        return;
    }
    // The table empties at once; the matches fill it when the search ends.
    if (PRArrayController *controller = controllerOf(ui->currentTableView))
        controller->setContent({});
    if (ui->currentTableView == ui->messageTreeTableView)
        ui->previews->conversation()->RemoveAllMessageChatView();
    // The search covers all of the category's records, not only those left by the deleted filter.
    ui->searchGeneration = ui->search.start(kind, recordsOf(m_category), text);
}

bool PRResultCategories::isSearchRunning() const
{
    return ui->search.isRunning();
}

// Drops a stale answer. Typing "ab" and then "abc" starts two searches; only the number from "abc"
// matches searchGeneration, so the answer for "ab" never fills the table.
void PRResultCategories::showSearchResults(quint64 generation, const QList<PRNodeRef> &matches)
{
    if (generation != ui->searchGeneration)
        return;
    if (PRArrayController *controller = controllerOf(ui->currentTableView)) {
        controller->setContent(matches);
        selectFirstRow(ui->currentTableView);
    }
    Q_EMIT searchShown(int(matches.size()));
}

// Reloads the whole table of the shown category through its act* slot, which also clears the
// deleted-only filter.
void PRResultCategories::returnOriginTableView()
{
    switch (m_category) {
    case Category::Message: actMessage(); break;
    case Category::Contact: actContact(); break;
    case Category::CallHistory: actCallHistory(); break;
    case Category::Note: actNote(); break;
    case Category::Calender: actCalender(); break;
    case Category::FaceTwitter: actFaceTwitter(); break;
    default: break;
    }
}

// Shows the first selected row's record in the category's preview. Nothing happens while
// takeContents empties the tables, or for an empty selection, or for a table without a category.
void PRResultCategories::tableViewSelectionDidChange()
{
    QTableView *table = ui->currentTableView;
    if (ui->bSelectedNode || !table)
        return;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const Category category = categoryOf(table);
    if (category != Category::None)
        ui->previews->showRecord(category, controllerOf(table)->nodeAt(rows.first().row()));
}

// Opens the selected social-app file outside the program through a private copy. The copy is made
// on a pool thread. The outcome comes back through qApp's queue, because this object may be gone
// by then; the QPointer is checked before a message is shown.
void PRResultCategories::actPreView()
{
    if (ui->currentTableView != ui->facetwitterTableView)
        return;
    const QModelIndexList rows = ui->facetwitterTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    auto node = std::dynamic_pointer_cast<PRFaceTwitterNode>(ui->faceTwitterController->nodeAt(rows.first().row()));
    if (!node)
        return;
    // The private copy of a large video takes a while: made on a worker,
    // handed to the desktop (or explained) back on the GUI thread.
    QPointer<PRResultCategories> categories(this);
    const QString path = node->faceTwitterFilePath();
    const QString name = node->faceTwitterFileName();
    QThreadPool::globalInstance()->start([categories, path, name] {
        QString copy;
        const PRFileOpening::Result result = PRFileOpening::prepareCopy(path, name, &copy);
        QMetaObject::invokeMethod(
            qApp,
            [categories, result, copy] {
                // A copy reported as made but refused by the desktop is explained with the Failed
                // message; any other outcome is explained with its own message.
                const bool handed = result == PRFileOpening::Result::Opened
                                    && QDesktopServices::openUrl(QUrl::fromLocalFile(copy));
                if (!handed && categories)
                    QMessageBox::information(categories->m_host.mainWindow(), QString(),
                                             PRFileOpening::message(result == PRFileOpening::Result::Opened
                                                                        ? PRFileOpening::Result::Failed
                                                                        : result));
            },
            Qt::QueuedConnection);
    });
}

// Whether the scan found no records of the shown category, whatever the table shows now; the
// backup files and no category count as empty.
bool PRResultCategories::isCurrentRecordsEmpty() const
{
    switch (m_category) {
    case Category::CallHistory: return m_intake.callHistoryArray.isEmpty();
    case Category::Note: return m_intake.noteArray.isEmpty();
    case Category::BookMark: return m_intake.bookMarkArray.isEmpty();
    case Category::Calender: return m_intake.calenderArray.isEmpty();
    case Category::FaceTwitter: return m_intake.faceTwitterArray.isEmpty();
    case Category::Photo: return m_intake.photoAndVideoArray.isEmpty();
    case Category::Contact: return m_intake.contactArray.isEmpty();
    case Category::Message: return m_intake.messageTreeArray.isEmpty();
    default: return true;
    }
}

// The deleted-only filter works on six tables only. It always starts from all of the category's
// records, so ticking it drops a search's matches and unticking it brings back the whole table.
// The previews are told whether any row is left.
void PRResultCategories::actCheck()
{
    QTableView *table = ui->currentTableView;
    if (table != ui->messageTreeTableView && table != ui->noteTableView && table != ui->bookMarkTableView
        && table != ui->calenderTableView && table != ui->contactTableView && table != ui->callHistoryTableView)
        return;
    PRArrayController *controller = controllerOf(table);
    QList<PRNodeRef> records = recordsOf(m_category);
    if (ui->checkBtn->isChecked())
        records.removeIf([](const PRNodeRef &node) { return !isDeletedRecord(node); });
    controller->setContent(records);
    selectFirstRow(table);
    ui->previews->showFilteredFields(categoryOf(table), controller->rowCount() > 0);
}

// The select-all flag of the shown category, or null for the backup files and no category.
bool *PRResultCategories::selectAllFlag()
{
    switch (m_category) {
    case Category::Photo: return &ui->bPhotoSelectAll;
    case Category::Contact: return &ui->bContctSelectAll;
    case Category::Message: return &ui->bMessageSelectAll;
    case Category::Note: return &ui->bNoteSelectAll;
    case Category::CallHistory: return &ui->bCallSelectAll;
    case Category::BookMark: return &ui->bbookMarkSelectAll;
    case Category::Calender: return &ui->bcalenderSelectAll;
    case Category::FaceTwitter: return &ui->bfaceTwitterSelectAll;
    default: return nullptr;
    }
}

// Ticks or unticks every record of the shown category and keeps the count in step. For example,
// with 10 rows, 3 already ticked and the box turned on, 7 records change and the count rises by 7.
// Photos use their hidden model and all their records; other categories only tick the rows the
// table shows now.
void PRResultCategories::ClickSelectAll()
{
    const bool on = ui->selectAllBtn->isChecked();
    if (m_category == Category::BackUp) {
        // Every file of the tree, through its folders, so that the folders'
        // ticks and the count follow (the outline tells the page).
        for (const PRTreeController::DirRef &top : m_tree.topLevel())
            m_tree.setFolderState(top, on ? 1 : 0);
        // The outline's selectionChanged then refreshes the file table and the count, so nothing
        // more is needed here.
        ui->treeController->refreshStates();
        return;
    }
    PRArrayController *controller =
        m_category == Category::Photo ? ui->photoController : controllerOf(ui->currentTableView);
    const QList<PRNodeRef> records = m_category == Category::Photo ? recordsOf(Category::Photo)
                                     : controller                   ? controller->arrangedObjects()
                                                                    : QList<PRNodeRef>();
    for (const PRNodeRef &record : records) {
        if (controller->isSelected(*record) == on)
            continue;
        controller->setSelected(*record, on);
        m_selectedFilesNum += on ? 1 : -1;
    }
    // An empty category leaves its flag alone, so the box does not come back checked over nothing.
    if (!records.isEmpty())
        if (bool *flag = selectAllFlag())
            *flag = on;
    // The grid shows the photos' ticks.
    if (m_category == Category::Photo)
        ui->thumView->RefreshNodeSelectView(on);
    showSelectionCount();
    // The check column is repainted for every row at once, instead of once per changed record.
    if (controller && controller->rowCount() > 0)
        Q_EMIT controller->dataChanged(controller->index(0, 0), controller->index(controller->rowCount() - 1, 0),
                                       {Qt::CheckStateRole});
}

// Called once per changed tick, from a table or the grid; a negative running total is not guarded
// against.
void PRResultCategories::onTickChanged(bool on)
{
    m_selectedFilesNum += on ? 1 : -1;
    showSelectionCount();
}

void PRResultCategories::showSelectionCount()
{
    // Recover takes every tick of every category, the tree's files too: the
    // count is of the same. Below one nothing is said and nothing can be
    // exported.
    const int count = m_selectedFilesNum + m_tree.getTreeSelectedItemNum();
    // For example, 3 ticked records and 5 ticked files in the tree show 8.
    ui->selecteFilelab->setVisible(count >= 1);
    Q_EMIT selectionCountChanged(count);
    if (count >= 1)
        ui->selecteFilelab->setText(tr("You select %1 files in the backup results.").arg(count));
}

// Every top folder must be in state 1. A partly ticked folder fails, and so does an empty tree.
bool PRResultCategories::wholeTreeTicked() const
{
    const QList<PRTreeController::DirRef> &top = m_tree.topLevel();
    return !top.isEmpty()
           && std::all_of(top.cbegin(), top.cend(), [](const auto &folder) { return folder->isSelected() == 1; });
}

void PRResultCategories::followTickToSelection(QTableView *table, int row, bool on)
{
    // A tick belongs to the row clicked; it extends to the other selected
    // rows only when the clicked row is one of them.
    if (ui->tickingSelection || !table->selectionModel()->isRowSelected(row, {}))
        return;
    PRArrayController *controller = controllerOf(table);
    // The tick column is found by its identifier, and each other selected row gets the same check
    // state written through the model.
    const int column = controller->columnOf(QStringLiteral("bSelected"));
    ui->tickingSelection = true;
    for (const QModelIndex &selected : table->selectionModel()->selectedRows())
        if (selected.row() != row)
            controller->setData(controller->index(selected.row(), column), on ? Qt::Checked : Qt::Unchecked,
                                Qt::CheckStateRole);
    ui->tickingSelection = false;
}
