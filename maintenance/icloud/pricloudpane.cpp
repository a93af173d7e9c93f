/*
 * Builds the iCloud pane and runs its scan, copy and previews as jobs. The pane holds a container
 * table, a sortable file table seen through a proxy, a preview label and three buttons. A scan
 * result replaces the container list and empties the file list. Picking a container copies its
 * file nodes into the file model. The file selection drives both the copy button and a preview job
 * on its own lane, which starts a new generation on each change. m_scanning and m_copying refuse a
 * second scan or copy until the job's completion callback resets them, and updateButtons reads
 * them, so it runs after each such change.
 */
#include "maintenance/icloud/pricloudpane.h"

#include "filesafety/previewpicture.h"
#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "maintenance/icloud/pricloudscan.h"

#include <QAbstractProxyModel>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The index of the model the view's model is built on (the view may sort).
QModelIndex sourceIndex(QModelIndex index)
{
    // Maps through any chain of proxies, not just one, until the index's model is no proxy. An
    // index from the file view, whose model is fileProxy, comes back as an index of
    // icloudFileController carrying the unsorted row number.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    return index;
}

// Shared setup for both tables: whole rows are selected, nothing is editable, and the last column
// takes the spare width. The caller sets the selection mode and the model.
QTableView *makeTable(QWidget *parent, const QString &name)
{
    auto *table = new QTableView(parent);
    table->setObjectName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

} // namespace

// Non-owning pointers to the pane's children. Each is created in the constructor with the pane as
// Qt parent, which deletes them.
struct PRiCloudPane::Ui
{
    PRiCloudDirController *icloudDirController = nullptr;
    PRiCloudFileController *icloudFileController = nullptr;
    QSortFilterProxyModel *fileProxy = nullptr;
    QTableView *icloudDirTableView = nullptr;
    QTableView *icloudFileTableView = nullptr;
    QLabel *previewImageView = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *selectAllButton = nullptr;
    QPushButton *deselectAllButton = nullptr;
    QPushButton *copyButton = nullptr;
};

PRiCloudPane::PRiCloudPane(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui>())
{
    setObjectName(QStringLiteral("iCloudPane"));

    ui->icloudDirController = new PRiCloudDirController(this);
    ui->icloudDirController->setObjectName(QStringLiteral("icloudDirController"));
    ui->icloudFileController = new PRiCloudFileController(this);
    ui->icloudFileController->setObjectName(QStringLiteral("icloudFileController"));

    ui->icloudDirTableView = makeTable(this, QStringLiteral("icloudDirTableView"));
    ui->icloudDirTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->icloudDirTableView->setModel(ui->icloudDirController);

    // The file view sees the controller through this proxy, so a header click sorts by SortRole
    // without reordering the controller's rows. Any view index must go through sourceIndex before
    // it is passed to nodeAt.
    ui->fileProxy = new QSortFilterProxyModel(this);
    ui->fileProxy->setSourceModel(ui->icloudFileController);
    ui->fileProxy->setSortRole(PRiCloudFileController::SortRole);
    ui->icloudFileTableView = makeTable(this, QStringLiteral("icloudFileTableView"));
    ui->icloudFileTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->icloudFileTableView->setModel(ui->fileProxy);
    ui->icloudFileTableView->setSortingEnabled(true);
    ui->icloudFileTableView->sortByColumn(-1, Qt::AscendingOrder); // the walk's order until a header is clicked

    ui->previewImageView = new QLabel(this);
    ui->previewImageView->setObjectName(QStringLiteral("previewImageView"));
    ui->previewImageView->setAlignment(Qt::AlignCenter);
    ui->previewImageView->setMinimumSize(160, 160);
    ui->statusLabel = new QLabel(this);
    ui->statusLabel->setObjectName(QStringLiteral("statusLabel"));
    ui->statusLabel->setTextFormat(Qt::PlainText);
    ui->statusLabel->setWordWrap(true);

    ui->selectAllButton = new QPushButton(tr("Select All"), this);
    ui->selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    ui->deselectAllButton = new QPushButton(tr("Deselect All"), this);
    ui->deselectAllButton->setObjectName(QStringLiteral("deselectAllButton"));
    ui->copyButton = new QPushButton(tr("Copy to Documents"), this);
    ui->copyButton->setObjectName(QStringLiteral("copyButton"));

    // Containers take one share of the width, files two and the preview column one. The buttons
    // sit right-aligned below the tables.
    auto *tables = new QHBoxLayout;
    tables->addWidget(ui->icloudDirTableView, 1);
    tables->addWidget(ui->icloudFileTableView, 2);
    auto *side = new QVBoxLayout;
    side->addWidget(ui->previewImageView, 1);
    side->addWidget(ui->statusLabel);
    tables->addLayout(side, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ui->selectAllButton);
    buttons->addWidget(ui->deselectAllButton);
    buttons->addWidget(ui->copyButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tables, 1);
    layout->addLayout(buttons);

    // A view creates its selection model in setModel, so these connections must come after the
    // setModel calls above.
    connect(ui->icloudDirTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRiCloudPane::dirSelectionChanged);
    connect(ui->icloudFileTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRiCloudPane::fileSelectionChanged);
    connect(ui->selectAllButton, &QPushButton::clicked, this, &PRiCloudPane::SelectAlliCloudFileAction);
    connect(ui->deselectAllButton, &QPushButton::clicked, this, &PRiCloudPane::UnSelectAlliCloudFileAction);
    // The bool result is dropped here. A refused copy changes no state.
    connect(ui->copyButton, &QPushButton::clicked, this, [this] { ExportiCloudFileToDocumentAction(); });
    // Both models are empty at this point, so all three buttons start disabled until a scan fills
    // the list and a container is picked.
    updateButtons();
}

PRiCloudPane::~PRiCloudPane() = default;

QList<PRiCloudDirNode> PRiCloudPane::iCloudDirDataArray() const
{
    return ui->icloudDirController->content();
}

void PRiCloudPane::ScaniCloudDocumentAndData()
{
    // A call made while the scan job runs is dropped, not queued. Only the completion callback
    // below resets m_scanning.
    if (m_scanning)
        return;
    m_scanning = true;
    ui->statusLabel->setText(tr("Reading the iCloud folder..."));
    updateButtons();
    // The worker passes {} as the limits, which gives that type's defaults, plus the job's cancel
    // flag for the walk to poll. It captures nothing from the pane.
    m_lane.start(
        devjobs::kNoPhone,
        [](devjobs::JobControl &job) { return PRiCloudScan::ScaniCloudDocumentAndData({}, &job.cancelFlag()); },
        [this](const PRiCloudScan::Result &result, const devjobs::JobError &) {
            // The error argument is ignored; the result is shown as it came. The file list is
            // emptied first because its nodes belong to the old containers. Clearing the selection
            // then leaves no container picked.
            m_scanning = false;
            ui->icloudFileController->setContent({});
            ui->icloudDirController->setContent(result.iCloudDirDataArray);
            ui->icloudDirTableView->clearSelection();
            // Stays false only when Library is missing, which lets the next display retry. A
            // Library without Mobile Documents still counts as finished.
            m_hasScanFinish = result.libraryFound;
            // A missing folder takes precedence over truncation. In a truncated result, %1 is the
            // walk's count of files actually listed.
            if (!result.folderFound)
                ui->statusLabel->setText(tr("There is no iCloud folder on this computer."));
            else if (result.truncated)
                ui->statusLabel->setText(tr("The iCloud folder holds more than can be listed; %1 files are shown.")
                                         .arg(result.files));
            else
                ui->statusLabel->clear();
            updateButtons();
            // files counts the regular files listed across all containers. It is narrowed to int
            // for the signal.
            Q_EMIT scanFinished(int(result.iCloudDirDataArray.size()), int(result.files), result.truncated);
        });
}

void PRiCloudPane::SelectAlliCloudFileAction()
{
    // Selects every row of the current container's file list. The selection signal then updates
    // the buttons and the preview.
    ui->icloudFileTableView->selectAll();
}

void PRiCloudPane::UnSelectAlliCloudFileAction()
{
    ui->icloudFileTableView->clearSelection();
}

QList<PRiCloudFileNode> PRiCloudPane::selectedFileNodes() const
{
    // selectedRows follows selection order, not view order. Sorting by the proxy's row makes the
    // nodes follow the table as it is displayed.
    QModelIndexList rows = ui->icloudFileTableView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<PRiCloudFileNode> nodes;
    for (const QModelIndex &row : rows) {
        const QModelIndex source = sourceIndex(row);
        // An index that does not map to the file controller is skipped, and so is a row for which
        // nodeAt gives null.
        if (source.model() != ui->icloudFileController)
            continue;
        if (const PRiCloudFileNode *node = ui->icloudFileController->nodeAt(source.row()))
            nodes.append(*node);
    }
    return nodes;
}

bool PRiCloudPane::ExportiCloudFileToDocumentAction()
{
    // The running-copy check comes first. Neither refusal changes the status text.
    if (m_copying)
        return false;
    // The nodes are captured by value in the worker lambda, so changing the container or the
    // selection during the copy does not alter what is copied.
    const QList<PRiCloudFileNode> nodes = selectedFileNodes();
    if (nodes.isEmpty())
        return false;
    m_copying = true;
    updateButtons();
    ui->statusLabel->setText(tr("Copying %n file(s) to Documents...", nullptr, int(nodes.size())));
    // The target folder is resolved once on this thread. The report carries it back for the
    // reveal.
    const QString target = PRiCloudCopy::documentsPath();
    m_lane.start(
        devjobs::kNoPhone,
        [nodes, target](devjobs::JobControl &job) {
            return PRiCloudCopy::ExportiCloudFileToDocumentAction(nodes, target, &job.cancelFlag());
        },
        [this](const PRiCloudCopyReport &report, const devjobs::JobError &) {
            // Reset before updateButtons so the copy button can be enabled again. The job error is
            // ignored; the report alone decides the text, and copyFinished is emitted even when
            // the copy failed or was cancelled.
            m_copying = false;
            updateButtons();
            ui->statusLabel->setText(PRiCloudCopy::endText(report));
            // As every export ends: the folder shown, once something is in it.
            if (report.copied > 0)
                PRReveal::showFolderLater(report.targetFolder);
            Q_EMIT copyFinished(report);
        });
    return true;
}

void PRiCloudPane::dirSelectionChanged()
{
    // Single selection, so there is at most one row here.
    const QModelIndexList rows = ui->icloudDirTableView->selectionModel()->selectedRows();
    // Cleared before the content is replaced so that no selected index points into the old rows.
    // It is cleared again afterwards so that nothing is selected in the new list.
    ui->icloudFileTableView->clearSelection();
    const PRiCloudDirNode *node =
        rows.isEmpty() ? nullptr : ui->icloudDirController->nodeAt(sourceIndex(rows.first()).row());
    // An empty selection, or a row nodeAt does not know, empties the file table. Otherwise the
    // container's file list is copied into the file model.
    ui->icloudFileController->setContent(node ? node->iCloudFileChildArray : QList<PRiCloudFileNode>());
    ui->icloudFileTableView->clearSelection();
    updateButtons();
}

void PRiCloudPane::fileSelectionChanged()
{
    // Runs first, so the copy button follows the selection even when no preview is started.
    updateButtons();
    const QItemSelectionModel *selection = ui->icloudFileTableView->selectionModel();
    // Prefers the current row while it is still selected, so the preview follows the row last
    // clicked. If that row was just ctrl-clicked off, the first of the remaining selected rows is
    // previewed instead.
    QModelIndex row = selection->currentIndex();
    if (!row.isValid() || !selection->isRowSelected(row.row(), row.parent())) {
        const QModelIndexList rows = selection->selectedRows();
        row = rows.isEmpty() ? QModelIndex() : rows.first();
    }
    const PRiCloudFileNode *node = row.isValid() ? ui->icloudFileController->nodeAt(sourceIndex(row).row()) : nullptr;
    // The new generation starts before the early return. A preview still running for the old row
    // is therefore not shown over the cleared label.
    m_previewLane.newGeneration();
    if (!node) {
        ui->previewImageView->clear();
        return;
    }
    const QString path = node->nodeFullPath;
    // The path is captured by value in both halves. The worker checks cancellation once before
    // reading, and showPreview receives the path the image was made for.
    m_previewLane.start(
        devjobs::kNoPhone,
        [path](devjobs::JobControl &job) { return job.cancelled() ? QImage() : previewImageOf(path); },
        [this, path](const QImage &image, const devjobs::JobError &) { showPreview(path, image); });
}

void PRiCloudPane::showPreview(const QString &path, const QImage &image)
{
    // A null image means the file gave no picture. The "document" image is shown instead, and
    // previewShown reports false.
    QPixmap pixmap = image.isNull() ? imageNamed(QStringLiteral("document")) : QPixmap::fromImage(image);
    // room is the label's size capped at kPreviewSide on each side: a 300x200 label gives 300x200,
    // and a 900x700 label gives 512x512. A side of 16 or less, as before layout, leaves the pixmap
    // unscaled, and a picture that already fits is never enlarged.
    const QSize room = ui->previewImageView->size().boundedTo(QSize(kPreviewSide, kPreviewSide));
    if (!pixmap.isNull() && room.width() > 16 && room.height() > 16
        && (pixmap.width() > room.width() || pixmap.height() > room.height()))
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->previewImageView->setPixmap(pixmap);
    Q_EMIT previewShown(path, !image.isNull());
}

QImage PRiCloudPane::previewImageOf(const QString &path, int side)
{
    // Compiles only while kMaxPreviewBytes does not exceed kPreviewPictureFileLimit. No byte limit
    // is passed below, so the cap applied is the one readPreviewPicture uses.
    static_assert(kMaxPreviewBytes <= kPreviewPictureFileLimit);
    return readPreviewPicture(path, QSize(side, side));
}

void PRiCloudPane::updateButtons()
{
    // Select and Deselect depend only on whether the current container has files. Copy needs no
    // copy running and at least one selected row. A running scan disables nothing here.
    const bool rows = ui->icloudFileController->rowCount() > 0;
    ui->selectAllButton->setEnabled(rows);
    ui->deselectAllButton->setEnabled(rows);
    ui->copyButton->setEnabled(!m_copying && ui->icloudFileTableView->selectionModel()->hasSelection());
}
