/*
 * The photos pane of the transfer page reads a phone's photo library into a thumbnail browser and
 * exports the selected photos, or all of them, to a folder through a job. m_library starts each
 * load and tags it with a generation. Its callbacks feed UpImageDataSource and
 * ScanphotoFinishHandle, which drop any generation that is no longer current. An export takes two
 * steps: the action asks for a folder sheet through exportSheetRequested, and the caller answers
 * with exportToFolder or exportSheetCancelled. The job's end then reaches
 * ExportSelectedPhotoToMacOnMainThread, which reports the result through the status line, notices,
 * the folder reveal and exportEnded.
 */
#include "transfer/page/prtransferphotopane.h"

#include "platform/plaintext.h"

#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "platform/notificationcenter.h"
#include "widgets/prflowlayout.h"
#include "transfer/page/nophonelabel.h"
#include "transfer/page/prphotobrowserview.h"
#include "transfer/photos/prphotobrowsermodel.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The number of failed photos named in a notice; the rest are counted.
constexpr int kNamedFailures = 12;

} // namespace

// The pane's widgets and actions, each named after the page's field it was.
struct PRTransferPhotoPane::Ui
{
    PRPhotoBrowserView *imageBroswerView = nullptr;
    QLabel *scanPhotoImageView = nullptr;
    QLabel *scanPhotoInfolab = nullptr;
    QProgressBar *photoProgress = nullptr;
    // One bar serves two uses: it is indeterminate while a folder sheet is open, and it counts
    // finished items once the export runs.
    QProgressBar *photoExportProgressor = nullptr;
    QSlider *zoomSlider = nullptr;
    QMenu *photoMenu = nullptr;
    QLabel *statusLab = nullptr; // "photoStatuslab"
    // Says so while the pane holds no phone.
    QLabel *noPhoneLab = nullptr;

    QAction *exportSelectedAction = nullptr;
    QAction *exportAllAction = nullptr;
    QAction *selectAllAction = nullptr;
    QAction *unselectAllAction = nullptr;
};

// The model is a child of this object, so it lives exactly as long as the pane; m_window is kept
// only to parent the notices.
PRTransferPhotoPane::PRTransferPhotoPane(QWidget *pane, QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_model(new PRPhotoBrowserModel(this))
    , m_window(pane)
{
    // Registered so the report can travel through queued signals and the job's end callback.
    qRegisterMetaType<PhotoExportReport>();
    // The default notice is a non-blocking warning box on the pane's window, or with no parent if
    // there is none. Its text is plain, so file names are never read as markup, and it deletes
    // itself when closed.
    m_notice = [this](const PhoneNotice &notice) {
        auto *box = new QMessageBox(QMessageBox::Warning, notice.title, notice.text, QMessageBox::Ok,
                                    m_window ? m_window->window() : nullptr);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    m_reveal = [](const QString &folder) { PRReveal::showFolderLater(folder); };

    // The load's items and its end come on this thread, only for the load shown.
    m_library.setCallbacks([this](int, quint64 generation) { UpImageDataSource(generation); },
                           [this](int deviceId, quint64 generation, PhotoLibraryLoad::Result result) {
                               ScanphotoFinishHandle(deviceId, generation, result);
                           });
    // The widgets must exist before updateActions, which reads the view's selection and the
    // labels.
    buildWidgets(pane);
    updateActions();
}

PRTransferPhotoPane::~PRTransferPhotoPane()
{
    // The library and the export lane cancel their jobs and wait for none;
    // a job stuck in a phone's read ends on its own.
    m_library.setCallbacks(nullptr, nullptr);
    // The callbacks are cut first, so a load that ends during teardown cannot call into a pane
    // being destroyed.
    m_model->cancelAndWait();
}

void PRTransferPhotoPane::buildWidgets(QWidget *pane)
{
    // Each action belongs to this object. Its shortcut only fires while focus is inside a widget
    // the action was added to.
    auto action = [this](const QString &text, const QKeySequence &shortcut, auto slot) {
        auto *a = new QAction(text, this);
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    ui->exportSelectedAction = action(tr("Export Selected to Folder…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                                      &PRTransferPhotoPane::ExportSelectedPhotoToMac);
    ui->exportAllAction = action(tr("Export All to Folder…"), QKeySequence(Qt::CTRL | Qt::Key_E),
                                 &PRTransferPhotoPane::ExportAllPhotoToMac);
    ui->selectAllAction = action(tr("Select All"), QKeySequence(), &PRTransferPhotoPane::selectAll);
    ui->unselectAllAction = action(tr("Deselect All"), QKeySequence(), &PRTransferPhotoPane::unselectAll);
    // Only the two export actions are added to the pane widget, so only their shortcuts are live;
    // select and deselect have none anyway.
    pane->addAction(ui->exportSelectedAction);
    pane->addAction(ui->exportAllAction);

    for (auto [a, name] :
         {std::pair{ui->exportSelectedAction, "exportSelectedAction"},
          std::pair{ui->exportAllAction, "exportAllAction"}, std::pair{ui->selectAllAction, "selectAllAction"},
          std::pair{ui->unselectAllAction, "unselectAllAction"}})
        a->setObjectName(QLatin1String(name));

    ui->imageBroswerView = new PRPhotoBrowserView(m_model, pane);
    ui->imageBroswerView->setObjectName(QStringLiteral("imageBroswerView"));
    // Only the photo browser has this menu.
    ui->photoMenu = new QMenu(tr("menu"), ui->imageBroswerView);
    ui->photoMenu->setObjectName(QStringLiteral("photoMenu"));
    ui->photoMenu->addAction(ui->exportSelectedAction);
    ui->photoMenu->addAction(ui->exportAllAction);
    connect(ui->imageBroswerView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ui->photoMenu->popup(ui->imageBroswerView->viewport()->mapToGlobal(at)); });
    // Every selection change re-evaluates which actions are enabled.
    connect(ui->imageBroswerView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PRTransferPhotoPane::updateActions);

    // A bar over the browser: actions, what the last export did, the export
    // indicator and the zoom.
    // The buttons wrap rather than cut their titles when the pane is narrow.
    auto *bar = new QHBoxLayout;
    auto *buttons = new PRFlowLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(buttons, 1);
    // Each button takes its default action, so its enabled state and title follow the action.
    for (QAction *a : {ui->exportSelectedAction, ui->exportAllAction, ui->selectAllAction, ui->unselectAllAction}) {
        auto *button = new QToolButton(pane);
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(button);
    }
    ui->statusLab = new QLabel(pane);
    ui->statusLab->setObjectName(QStringLiteral("photoStatuslab"));
    ui->statusLab->setTextFormat(Qt::PlainText);
    ui->photoExportProgressor = new QProgressBar(pane);
    ui->photoExportProgressor->setObjectName(QStringLiteral("photoExportProgressor"));
    ui->photoExportProgressor->setMaximumWidth(160);
    ui->photoExportProgressor->setTextVisible(false);
    // Hidden until a folder sheet opens or an export runs.
    ui->photoExportProgressor->hide();
    bar->addWidget(ui->photoExportProgressor);
    auto *zoomLab = new QLabel(tr("Size"), pane);
    bar->addWidget(zoomLab);
    ui->zoomSlider = new QSlider(Qt::Horizontal, pane);
    ui->zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    ui->zoomSlider->setRange(PRPhotoBrowserView::MinZoom, PRPhotoBrowserView::MaxZoom);
    ui->zoomSlider->setValue(PRPhotoBrowserView::DefaultZoom);
    ui->zoomSlider->setFixedWidth(120);
    ui->zoomSlider->setToolTip(tr("Zoom"));
    connect(ui->zoomSlider, &QSlider::valueChanged, this, &PRTransferPhotoPane::zoomSliderDidChange);
    bar->addWidget(ui->zoomSlider);

    // The scanning line under the bar while the load runs.
    auto *scan = new QHBoxLayout;
    ui->scanPhotoImageView = new QLabel(pane);
    ui->scanPhotoImageView->setObjectName(QStringLiteral("scanPhotoImageView"));
    ui->scanPhotoImageView->setPixmap(
        imageNamed(QStringLiteral("photos.png")).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->scanPhotoInfolab = new QLabel(pane);
    ui->scanPhotoInfolab->setObjectName(QStringLiteral("scanPhotoInfolab"));
    ui->scanPhotoInfolab->setTextFormat(Qt::PlainText);
    QFont font = ui->scanPhotoInfolab->font();
    font.setPointSize(11);
    ui->scanPhotoInfolab->setFont(font);
    ui->photoProgress = new QProgressBar(pane);
    ui->photoProgress->setObjectName(QStringLiteral("photoProgress"));
    // A range of 0 to 0 makes the bar an endless busy indicator, since the load's total is not
    // known ahead.
    ui->photoProgress->setRange(0, 0);
    ui->photoProgress->setTextVisible(false);
    ui->photoProgress->setMaximumWidth(200);
    scan->addWidget(ui->scanPhotoImageView);
    scan->addWidget(ui->scanPhotoInfolab);
    scan->addWidget(ui->photoProgress);
    scan->addStretch(1);
    // The scanning line stays hidden until ShowPhoto starts a load.
    showScanning(false);

    ui->noPhoneLab = makeNoPhoneLabel(pane);

    // An existing vertical layout on the pane is reused; otherwise one is made. The rows below
    // stack in this order.
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());
    if (!layout)
        layout = new QVBoxLayout(pane);
    layout->addWidget(ui->noPhoneLab);
    layout->addLayout(bar);
    // Its own row: a longer text never moves the buttons, nor widens the pane.
    ui->statusLab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(ui->statusLab);
    layout->addLayout(scan);
    layout->addWidget(ui->imageBroswerView, 1);
}

void PRTransferPhotoPane::updateActions()
{
    // Example: during a load with 40 photos read, 3 selected and no export running, Export
    // Selected, Select All and Deselect All are on, while Export All is off and shows its tooltip.
    const bool rows = m_model->rowCount() > 0;
    // The selection model is checked first because the view could report none.
    const bool selected =
        ui->imageBroswerView->selectionModel() && ui->imageBroswerView->selectionModel()->hasSelection();
    const bool free = !isExporting();
    ui->exportSelectedAction->setEnabled(free && selected);
    // "All" is every photo of the phone: the list must be whole first.
    ui->exportAllAction->setEnabled(free && rows && !isLoading());
    ui->exportAllAction->setToolTip(
        isLoading() ? PlainText::markup(tr("Available once every photo of the phone is read.")) : QString());
    ui->selectAllAction->setEnabled(rows);
    ui->unselectAllAction->setEnabled(selected);
    // A negative device from tranferDevice() means the pane holds no phone.
    ui->noPhoneLab->setVisible(tranferDevice() < 0);
}

void PRTransferPhotoPane::showScanning(bool shown)
{
    ui->scanPhotoImageView->setVisible(shown);
    ui->scanPhotoInfolab->setVisible(shown);
    ui->photoProgress->setVisible(shown);
}

PRPhotoItemList PRTransferPhotoPane::imageArray() const
{
    return m_model->items();
}

PRPhotoItemList PRTransferPhotoPane::selectedItems() const
{
    // View rows are mapped to model items; a row with no item is skipped rather than added as
    // null.
    PRPhotoItemList items;
    for (int row : ui->imageBroswerView->selectedRows())
        if (const PRPhotoItemPtr item = m_model->item(row))
            items.append(item);
    return items;
}

// -- load ---------------------------------------------------------------------------

void PRTransferPhotoPane::ShowPhoto(int deviceId)
{
    const quint64 generation = m_library.ShowPhoto(deviceId);
    // A generation of 0 means no new load was started.
    if (generation == 0) {
        // Already read for this phone: a caller that lost count hears so
        // again (a running load still ends on its own).
        if (m_library.tranferDevice() == deviceId && m_library.bPhotoLoadFinished())
            Q_EMIT loadFinished(deviceId);
        return;
    }
    // The browser shows this load only: whatever another phone showed goes.
    m_model->setLoad(m_library.currentLoad());
    ui->statusLab->clear();
    ui->scanPhotoInfolab->setText(tr("Reading the photos of the phone…"));
    showScanning(true);
    updateActions();
    Q_EMIT loadStarted(deviceId);
}

void PRTransferPhotoPane::UpImageDataSource(quint64 generation)
{
    const std::shared_ptr<PhotoLibraryLoad> load = m_model->load();
    // A batch from a superseded load, or one arriving after the model dropped its load, is
    // ignored.
    if (!m_library.isCurrent(generation) || !load)
        return;
    // Everything that arrived since the last look.
    m_model->appendItems(load->takeFrom(m_model->rowCount()));
    ui->scanPhotoInfolab->setText(tr("Reading the photos of the phone… %n so far", nullptr, m_model->rowCount()));
    updateActions();
}

void PRTransferPhotoPane::ScanphotoFinishHandle(int deviceId, quint64 generation, PhotoLibraryLoad::Result result)
{
    if (!m_library.isCurrent(generation))
        return;
    showScanning(false);
    if (result == PhotoLibraryLoad::Result::Loaded) {
        // A final pull picks up items that arrived after the last batch callback.
        UpImageDataSource(generation);
        ui->statusLab->setText(tr("%n photo(s) and movie(s)", nullptr, m_model->rowCount()));
        updateActions();
        // The sidebar's spinner stops on it.
        NotificationCenter::defaultCenter().post(QStringLiteral("photoScanFinished"));
        Q_EMIT loadFinished(deviceId);
        return;
    }
    // What was read belongs to a phone that left or never answered.
    m_model->clear();
    ui->statusLab->setText(result == PhotoLibraryLoad::Result::DeviceGone
                               ? tr("The phone was disconnected before its photos were read.")
                               : tr("The photos of the phone could not be read."));
    updateActions();
    Q_EMIT loadFailed(deviceId);
}

void PRTransferPhotoPane::deviceRemoved(int deviceId)
{
    // Read before deviceRemoved, which changes the library's state. A false return means the phone
    // was not this pane's, and nothing changes.
    const bool wasLoading = m_library.tranferDevice() == deviceId && m_library.bImageStartTransfer();
    if (!m_library.deviceRemoved(deviceId))
        return;
    m_model->clear();
    showScanning(false);
    ui->statusLab->setText(tr("The phone was disconnected"));
    // A pending sheet is forgotten. The indicator stays if an export is running, and that export
    // reports its own end.
    m_sheetOpen = false;
    if (!isExporting())
        showExportIndicator(false);
    updateActions();
    if (wasLoading)
        Q_EMIT loadFailed(deviceId);
}

// -- selection and zoom ---------------------------------------------------------------

void PRTransferPhotoPane::zoomSliderDidChange(int value)
{
    ui->imageBroswerView->setZoomValue(value);
    // The viewport is repainted so the thumbnails redraw at the new size.
    ui->imageBroswerView->viewport()->update();
}

void PRTransferPhotoPane::selectAll()
{
    ui->imageBroswerView->selectAll();
}

void PRTransferPhotoPane::unselectAll()
{
    ui->imageBroswerView->clearSelection();
}

// -- export ----------------------------------------------------------------------------

void PRTransferPhotoPane::ExportSelectedPhotoToMac()
{
    // Only asks for a folder; the items are read again when the answer comes. The signal's true
    // means selected only.
    if (isExporting() || selectedItems().isEmpty())
        return;
    m_sheetOpen = true;
    showExportIndicator(true);
    Q_EMIT exportSheetRequested(true);
}

void PRTransferPhotoPane::ExportAllPhotoToMac()
{
    // Export All needs the whole list, so it waits for the load to end.
    if (isExporting() || isLoading() || m_model->rowCount() == 0)
        return;
    m_sheetOpen = true;
    showExportIndicator(true);
    Q_EMIT exportSheetRequested(false);
}

void PRTransferPhotoPane::exportSheetCancelled()
{
    // Ignored when no sheet is pending, such as after deviceRemoved already cleared it.
    if (!m_sheetOpen)
        return;
    m_sheetOpen = false;
    if (!isExporting())
        showExportIndicator(false);
}

void PRTransferPhotoPane::exportToFolder(const QString &exportPath, bool selectedOnly)
{
    m_sheetOpen = false;
    // The items are taken now, so selection changes made while the sheet was open are counted.
    const PRPhotoItemList items = selectedOnly ? selectedItems() : imageArray();
    const std::shared_ptr<PhotoLibraryLoad> load = m_model->load();
    // A sheet for all answered while a new load runs would export part of it.
    if (isExporting() || !load || items.isEmpty() || exportPath.isEmpty() || (!selectedOnly && isLoading())) {
        // A refused answer hides the indicator only when no other export owns it.
        if (!isExporting())
            showExportIndicator(false);
        return;
    }
    // m_run marks the export whose end is awaited; the finish handler ignores ends after it is
    // reset.
    m_run = std::make_shared<PhotoExportRun>(load, items, exportPath);
    ui->statusLab->clear();
    // Example: 25 items give a range of 0 to 25; later steps take their total from the worker.
    ui->photoExportProgressor->setRange(0, int(items.size()));
    ui->photoExportProgressor->setValue(0);
    showExportIndicator(true);
    using Step = std::pair<int, int>; // items finished, of
    m_exportLane.newGeneration();
    m_exportLane.start<Step>(
        m_run->deviceId(),
        [run = m_run](devjobs::JobContext<Step> &job) {
            run->setProgress([&job](int done, int total) { job.progress({done, total}); });
            PhotoExportReport report = run->run(job);
            run->setProgress({});
            return report;
        },
        [this, exportPath](PhotoExportReport report, const devjobs::JobError &error) {
            // An export its phone never reached has no report of its own.
            if (error.is(devjobs::JobError::Kind::PhoneGone)) {
                report.folder = exportPath;
                report.deviceGone = true;
            }
            ExportSelectedPhotoToMacOnMainThread(report);
        },
        [this](const Step &step) {
            // Each step is (done, total): (10, 25) shows 10 of 25.
            ui->photoExportProgressor->setRange(0, step.second);
            ui->photoExportProgressor->setValue(step.first);
        });
    updateActions();
}

void PRTransferPhotoPane::ExportSelectedPhotoToMacOnMainThread(const PhotoExportReport &report)
{
    // No run means this end is not awaited, so it is dropped.
    if (!m_run)
        return;
    const int phone = m_run->deviceId();
    m_run.reset();
    showExportIndicator(false);
    ui->statusLab->setText(tr("%n file(s) exported", nullptr, int(report.written.size())));
    // A cut-short copy replaces the plain count line.
    if (report.deviceGone)
        ui->statusLab->setText(
            tr("The phone was disconnected; %n file(s) exported", nullptr, int(report.written.size())));
    // Example: 15 failures name the first 12 and add "and 3 more". A cut-short copy skips this
    // list and gets its own notice below.
    if (!report.failed.isEmpty() && !report.deviceGone) {
        QStringList lines{tr("These photos were not exported:")};
        for (int i = 0; i < report.failed.size() && i < kNamedFailures; ++i)
            lines.append(report.failed[i]);
        if (report.failed.size() > kNamedFailures)
            lines.append(tr("and %n more", nullptr, int(report.failed.size()) - kNamedFailures));
        tell(tr("Not Everything Was Exported"), lines.join(QLatin1Char('\n')), phone);
    }
    // The folder shown once, with all its files in it; a copy cut short is
    // told as such.
    if (report.deviceGone)
        tell(tr("Not Everything Was Exported"), cutShortText(report, report.folder), phone);
    else if (!report.written.isEmpty() && m_reveal)
        m_reveal(report.folder);
    updateActions();
    // The signal comes after the pane's own state is updated, so listeners see the actions
    // re-enabled.
    Q_EMIT exportEnded(report);
}

void PRTransferPhotoPane::showExportIndicator(bool shown)
{
    ui->photoExportProgressor->setVisible(shown);
    // Shown without a running export means a sheet is open, so the bar is busy; during an export,
    // exportToFolder sets the range.
    if (shown && !isExporting())
        ui->photoExportProgressor->setRange(0, 0);
}

void PRTransferPhotoPane::tell(const QString &title, const QString &text, int deviceId)
{
    // With no handler set, notices are dropped. The device id travels with each notice.
    if (m_notice)
        m_notice({title, text, deviceId});
}
