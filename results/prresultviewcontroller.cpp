#include "results/prresultviewcontroller.h"

#include "backup/notificationnames.h"
#include "backup/priosdevicecontroller.h"
#include "filesafety/primages.h"
#include "platform/notificationcenter.h"
#include "platform/propertylist.h"
#include "results/prresultwidgets.h"
#include "widgets/prsharedcontrols.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using PRResultWidgets::elidedLabel;
using PRResultWidgets::label;

namespace {

// What a scan left on the page, on its way to the release queue.
struct ReleasedResults
{
    PRResultIntake intake;
    std::vector<QList<PRNodeRef>> tables;
    PRTreeController::Contents tree;
};

template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

struct PRResultViewController::Ui
{
    QWidget *parentView = nullptr;
    // Header: the backup shown, the pop-up of the others, search and home.
    QLabel *GroundView = nullptr;
    QLabel *backupNameInfolab = nullptr, *backupSerialInfolab = nullptr, *deviceTypeInfolab = nullptr,
           *iOSTypeInfolab = nullptr, *backupDateInfolab = nullptr;
    QComboBox *backupPopBtn = nullptr;
    QLineEdit *searchlab = nullptr;
    QPushButton *homeBtn = nullptr;
    // The scan's progress and counts.
    QWidget *scanproView = nullptr;
    PRProgressView *scanProgressor = nullptr;
    QLabel *progressTextField = nullptr, *scanInfolab = nullptr, *progressGround = nullptr, *logoImageView = nullptr;
    QLabel *photovideoNumlab = nullptr, *delPhotovideoNumlab = nullptr, *contactNumlab = nullptr,
           *delContactNumlab = nullptr, *messageNumlab = nullptr, *delMessageNumlab = nullptr, *noteNumlab = nullptr,
           *delNoteNumlab = nullptr, *callNumlab = nullptr, *delCallNumlab = nullptr;
    // Footer.
    QLabel *bottomImg = nullptr;
    QPushButton *saveBtn = nullptr, *exportBtn = nullptr;
    // The parts; each goes in the order the page's destructor says.
    std::unique_ptr<PRResultCategories> categories;
    std::unique_ptr<PRResultHelpSheets> help;
    std::unique_ptr<PRResultExport> exporter;
};

PRResultViewController::PRResultViewController(PRResultPageHost &host, NotificationCenter &nc, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_nc(nc)
    , m_feed(std::make_unique<PRResultFeed>(m_intake, m_tree, m_timings))
    , ui(std::make_unique<Ui>())
{
    buildPage();
    m_feed->setProgressSink([this](int progress, const QStringList &summary) {
        std::lock_guard lock(m_pendingMutex);
        m_pending.hasProgress = true;
        m_pending.progress = progress;
        m_pending.summary = summary;
        schedulePendingLocked();
    });
    m_feed->setEndSink([this](quint64 generation) {
        if (m_shuttingDown)
            return;
        QMetaObject::invokeMethod(
            this, [this, generation] { ScanFinishOnMainThread(generation); }, Qt::QueuedConnection);
    });
    registerObservers();
}

PRResultViewController::~PRResultViewController()
{
    ui->exporter.reset();
    m_nc.removeObserver(this);
    // Its workers post to the page: they go before anything else of it.
    m_feed.reset();
    ui->categories.reset();
    ui->help.reset();
}

PRResultCategories &PRResultViewController::categories() const
{
    return *ui->categories;
}

PRResultExport &PRResultViewController::exporter() const
{
    return *ui->exporter;
}

PRResultHelpSheets &PRResultViewController::help() const
{
    return *ui->help;
}

QUrl PRResultViewController::supportUrl()
{
    return PRResultHelpSheets::supportUrl();
}

QWidget *PRResultViewController::buildScanPane()
{
    ui->scanproView = named(new QWidget(this), "scanproView");
    QWidget *pane = ui->scanproView;
    auto *column = new QVBoxLayout(pane);
    // Low enough to fit the window's smallest page area with every count shown.
    column->setContentsMargins(40, 12, 40, 12);
    column->addStretch(1);

    ui->logoImageView = named(new QLabel(pane), "logoImageView");
    ui->logoImageView->setPixmap(imageNamed(QStringLiteral("ostra")).scaled(96, 96, Qt::KeepAspectRatio,
                                                                            Qt::SmoothTransformation));
    ui->logoImageView->setAlignment(Qt::AlignCenter);
    column->addWidget(ui->logoImageView);

    ui->scanInfolab = named(label(pane, tr("Scanning the backup, please wait..."), 14), "scanInfolab");
    ui->scanInfolab->setAlignment(Qt::AlignCenter);
    column->addWidget(ui->scanInfolab);

    // The bar sits on its background image, the percentage beside it.
    // Its picture stretches to the bar: the picture's own width would make
    // the page, and with it the window, wider while a scan runs.
    ui->progressGround = named(new PRBackdrop(QStringLiteral("progressGorund"), pane), "progressGround");
    ui->progressGround->setFixedHeight(70);
    auto *barRow = new QHBoxLayout(ui->progressGround);
    barRow->setContentsMargins(24, 22, 24, 22);
    ui->scanProgressor = named(new PRProgressView(ui->progressGround), "scanProgressor");
    ui->scanProgressor->setMinimumHeight(24);
    barRow->addWidget(ui->scanProgressor, 1);
    ui->progressTextField = named(label(ui->progressGround, QStringLiteral("1%"), 14, true), "progressTextField");
    ui->progressTextField->setMinimumWidth(52);
    ui->progressTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    barRow->addWidget(ui->progressTextField);
    column->addWidget(ui->progressGround);
    column->addSpacing(8);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(60);
    grid->setVerticalSpacing(4);
    grid->addWidget(label(pane, tr("Found in the backup"), 13, true), 0, 0);
    grid->addWidget(label(pane, tr("Deleted, recovered"), 13, true), 0, 1);
    const std::pair<QLabel **, const char *> live[] = {{&ui->photovideoNumlab, "photovideoNumlab"},
                                                       {&ui->contactNumlab, "contactNumlab"},
                                                       {&ui->messageNumlab, "messageNumlab"},
                                                       {&ui->noteNumlab, "noteNumlab"},
                                                       {&ui->callNumlab, "callNumlab"}};
    const std::pair<QLabel **, const char *> deleted[] = {{&ui->delPhotovideoNumlab, "delPhotovideoNumlab"},
                                                          {&ui->delContactNumlab, "delContactNumlab"},
                                                          {&ui->delMessageNumlab, "delMessageNumlab"},
                                                          {&ui->delNoteNumlab, "delNoteNumlab"},
                                                          {&ui->delCallNumlab, "delCallNumlab"}};
    for (int i = 0; i < 5; ++i) {
        *live[i].first = named(label(pane, {}, 12), live[i].second);
        *deleted[i].first = named(label(pane, {}, 12), deleted[i].second);
        (*deleted[i].first)->setStyleSheet(QStringLiteral("color: rgb(217, 81, 30);"));
        grid->addWidget(*live[i].first, i + 1, 0);
        grid->addWidget(*deleted[i].first, i + 1, 1);
    }
    auto *gridRow = new QHBoxLayout;
    gridRow->addStretch(1);
    gridRow->addLayout(grid);
    gridRow->addStretch(1);
    column->addLayout(gridRow);
    column->addStretch(2);
    return pane;
}

void PRResultViewController::buildPage()
{
    setObjectName(QStringLiteral("ResulutView"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: the backup shown, the pop-up of the others, search and home.
    ui->GroundView = named(new PRBackdrop(QStringLiteral("whiteimg"), this), "GroundView");
    ui->GroundView->setFixedHeight(64);
    auto *header = new QHBoxLayout(ui->GroundView);
    header->setContentsMargins(16, 6, 16, 6);
    // What the backup says of itself takes the room the controls leave, cut
    // short when it must: a name can be as long as its writer likes.
    auto *info = new QGridLayout;
    info->setHorizontalSpacing(18);
    info->setVerticalSpacing(2);
    ui->backupNameInfolab = named(elidedLabel(ui->GroundView, 14, true), "backupNameInfolab");
    ui->backupSerialInfolab = named(elidedLabel(ui->GroundView, 11), "backupSerialInfolab");
    ui->deviceTypeInfolab = named(elidedLabel(ui->GroundView, 11), "deviceTypeInfolab");
    ui->iOSTypeInfolab = named(elidedLabel(ui->GroundView, 11), "iOSTypeInfolab");
    ui->backupDateInfolab = named(elidedLabel(ui->GroundView, 11), "backupDateInfolab");
    info->addWidget(ui->backupNameInfolab, 0, 0, 1, 2);
    info->addWidget(ui->deviceTypeInfolab, 0, 2);
    info->addWidget(ui->backupSerialInfolab, 1, 0);
    info->addWidget(ui->iOSTypeInfolab, 1, 1);
    info->addWidget(ui->backupDateInfolab, 1, 2);
    info->setColumnStretch(0, 1);
    // The date tells a user's backups apart: it reads whole at the smallest
    // window (a stranger's longer text is still cut, with its tooltip).
    ui->backupDateInfolab->setMinimumWidth(
        ui->backupDateInfolab->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00"))
        + 2 * ui->backupDateInfolab->margin() + 2);
    header->addLayout(info, 1);
    ui->backupPopBtn = named(new QComboBox(ui->GroundView), "backupPopBtn");
    ui->backupPopBtn->setMinimumWidth(240);
    // Sized by a fixed count of characters, not by the longest device name;
    // the box cuts a longer one.
    ui->backupPopBtn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->backupPopBtn->setMinimumContentsLength(20);
    ui->backupPopBtn->setToolTip(tr("Scan another backup"));
    header->addWidget(ui->backupPopBtn);
    ui->searchlab = named(new QLineEdit(ui->GroundView), "searchlab");
    ui->searchlab->setPlaceholderText(tr("Search"));
    ui->searchlab->setClearButtonEnabled(true);
    ui->searchlab->setFixedWidth(180);
    header->addWidget(ui->searchlab);
    ui->homeBtn = named(new QPushButton(tr("Home"), ui->GroundView), "homeBtn");
    ui->homeBtn->setIcon(iconNamed(QStringLiteral("iDeviceStartup01")));
    header->addWidget(ui->homeBtn);
    outer->addWidget(ui->GroundView);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgb(210, 218, 226);"));
    outer->addWidget(line);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    outer->addLayout(middle, 1);

    // Footer: the category's shared controls and the actions on one row, the
    // help and the links below, so that at the window's size after a scan
    // every text is whole; the selection count is cut last, on a narrower window.
    ui->bottomImg = named(new PRBackdrop(QStringLiteral("bottom"), this), "bottomImg");
    ui->bottomImg->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *footer = new QVBoxLayout(ui->bottomImg);
    footer->setContentsMargins(14, 4, 14, 4);
    footer->setSpacing(2);
    auto *controls = new QHBoxLayout;
    auto *links = new QHBoxLayout;
    footer->addLayout(controls);
    footer->addLayout(links);

    // The category buttons along the side, the panes (the scan's among
    // them), and the filter, select-all and selection count in the footer.
    ui->categories = std::make_unique<PRResultCategories>(m_host, m_intake, m_tree, m_timings, this, middle,
                                                          buildScanPane(), ui->searchlab, controls);
    ui->exportBtn = named(new QPushButton(tr("Save as Picture"), ui->bottomImg), "exportBtn");
    ui->saveBtn = named(new QPushButton(tr("Recover"), ui->bottomImg), "saveBtn");
    ui->saveBtn->setDefault(true);
    controls->addWidget(ui->exportBtn);
    controls->addWidget(ui->saveBtn);
    ui->help = std::make_unique<PRResultHelpSheets>(m_nc, this, links);
    outer->addWidget(ui->bottomImg);
    ui->exporter = std::make_unique<PRResultExport>(m_host, m_intake, m_tree, *ui->categories, this);

    connect(ui->backupPopBtn, &QComboBox::activated, this, &PRResultViewController::actSelectBackUpBtn);
    connect(ui->homeBtn, &QPushButton::clicked, this, &PRResultViewController::actHome);
    connect(ui->saveBtn, &QPushButton::clicked, ui->exporter.get(), &PRResultExport::actRecovery);
    connect(ui->exportBtn, &QPushButton::clicked, ui->exporter.get(), &PRResultExport::actExportImage);
    // Recover takes every tick; the picture is of the conversation shown.
    connect(ui->categories.get(), &PRResultCategories::selectionCountChanged, this,
            [this](int count) { ui->saveBtn->setEnabled(count >= 1); });
    connect(ui->categories.get(), &PRResultCategories::categoryShown, this,
            [this](Category category) { ui->exportBtn->setVisible(category == Category::Message); });
    connect(ui->categories.get(), &PRResultCategories::searchShown, this, &PRResultViewController::searchShown);
    connect(ui->exporter.get(), &PRResultExport::exportEnded, this, &PRResultViewController::exportEnded);
    connect(ui->exporter.get(), &PRResultExport::conversationPictureSaved, this,
            &PRResultViewController::conversationPictureSaved);
}

void PRResultViewController::registerObservers()
{
    auto observe = [this](const QString &name, NotificationCenter::Handler handler) {
        m_nc.addObserver(this, name, std::move(handler));
    };
    // Records and index entries: the scan thread only hands them to the
    // feed, whose workers file them beside the scan.
    auto feed = [&](const QString &name, PRResultFeed::Kind kind) {
        observe(name, [this, kind](const Notification &n) {
            if (n.object.metaType() == QMetaType::fromType<PRNodeRef>())
                m_feed->take(kind, n.object.value<PRNodeRef>());
        });
    };
    using K = PRResultFeed::Kind;
    feed(Notifications::ScanPhotoAndVideo, K::Photo);
    feed(Notifications::ScanContactInfo, K::Contact);
    feed(Notifications::ScanMessageInfo, K::Message);
    feed(Notifications::ScanCallHistoryInfo, K::CallHistory);
    feed(Notifications::ScanNoteInfo, K::Note);
    feed(Notifications::scanBookMarkInfo, K::BookMark);
    feed(Notifications::scanCalenderInfo, K::Calender);
    feed(Notifications::scanFaceTwitterInfo, K::FaceTwitter);
    // Carved records: kept when new.
    feed(Notifications::ScanDelContactInfo, K::DeletedContact);
    feed(Notifications::ScanDelMessageInfo, K::DeletedMessage);
    feed(Notifications::ScanDelNoteInfo, K::DeletedNote);
    feed(Notifications::ScanDelCallHistoryInfo, K::DeletedCallHistory);
    feed(Notifications::scanDelBookMarkInfo, K::DeletedBookMark);
    feed(Notifications::scanDelCalenderInfo, K::DeletedCalender);
    observe(Notifications::ScanPhotoAndVideoInfo,
            [this](const Notification &n) { m_feed->takeMediaPath(n.object.toString()); });
    // Progress counts what was taken before it; the GUI thread shows it
    // coalesced.
    observe(Notifications::ScanProgressInfo,
            [this](const Notification &n) { m_feed->takeProgress(n.object.toInt()); });
    observe(Notifications::FindBackUpDirFileInfo, [this](const Notification &n) {
        auto node = nodeFromVariant<PRTreeDirNode>(n.object);
        if (!node || node->filePath().isEmpty())
            return;
        m_feed->takeIndexEntry(std::move(node));
        ++m_backupfiles;
    });
}

void PRResultViewController::schedulePendingLocked()
{
    if (m_pending.scheduled)
        return;
    m_pending.scheduled = true;
    QMetaObject::invokeMethod(this, [this] { applyPending(); }, Qt::QueuedConnection);
}

void PRResultViewController::applyPending()
{
    Pending pending;
    {
        std::lock_guard lock(m_pendingMutex);
        pending = std::move(m_pending);
        m_pending = Pending{};
    }
    if (pending.hasProgress) {
        PRPageTimings::Scope took(m_timings, PRPageTimings::Counts);
        ui->scanProgressor->setProgressValue(float(pending.progress) / 100.0f);
        ui->progressTextField->setText(QStringLiteral("%1%").arg(pending.progress));
        setSummaryLabels(pending.summary);
    }
}

void PRResultViewController::setSummaryLabels(const QStringList &texts)
{
    // Live and deleted label of each kind, in the order of the texts.
    QLabel *labels[] = {ui->photovideoNumlab, ui->delPhotovideoNumlab, ui->contactNumlab, ui->delContactNumlab,
                        ui->messageNumlab,    ui->delMessageNumlab,    ui->noteNumlab,    ui->delNoteNumlab,
                        ui->callNumlab,       ui->delCallNumlab};
    for (int i = 0; i < 10 && i < texts.size(); ++i)
        labels[i]->setText(texts.at(i));
}

void PRResultViewController::setShuttingDown()
{
    m_shuttingDown = true;
}

void PRResultViewController::scanStarted(quint64 generation)
{
    m_scanGeneration = generation;
}

void PRResultViewController::ScanThreadFinish(quint64 generation)
{
    // The scan thread only hands the end to the feed, which posts it once
    // everything before it is filed: quitting joins the scan thread from
    // the GUI thread, and a page being deleted drops what was posted to it.
    if (m_shuttingDown)
        return;
    m_feed->finish(generation);
}

void PRResultViewController::ScanFinishOnMainThread(quint64 generation)
{
    // A newer scan has reset the page since this one ended.
    if (m_shuttingDown || generation != m_scanGeneration.load())
        return;
    applyPending();
    showScanEnd();
    Q_EMIT scanEnded();
}

void PRResultViewController::showScanEnd()
{
    showScanControls();
    m_intake.resetKindCounters();
    ui->categories->showScanEnd();
}

void PRResultViewController::showScanControls()
{
    m_scanFinished = true;
    ui->logoImageView->show();
    ui->backupPopBtn->setEnabled(true);
    ui->scanProgressor->setProgressValue(0);
    ui->progressTextField->setText(QStringLiteral("0%"));
    ui->scanProgressor->hide();
    ui->progressTextField->hide();
    ui->scanInfolab->hide();
    ui->progressGround->hide();
    ui->homeBtn->setEnabled(true);
    ui->help->setLinksEnabled(true);
}

void PRResultViewController::showView(QWidget *parent)
{
    ui->help->setLinksEnabled(false);
    ui->parentView = parent;
    if (parent) {
        if (parentWidget() != parent)
            setParent(parent);
        if (parent->layout() && parent->layout()->indexOf(this) < 0)
            parent->layout()->addWidget(this);
    }
    show();

    ui->scanProgressor->setProgressValue(0);
    ui->progressTextField->setText(QStringLiteral("1%"));
    ui->scanProgressor->show();
    ui->progressTextField->show();
    ui->scanInfolab->setText(tr("Scanning the backup, please wait..."));
    ui->scanInfolab->show();
    ui->progressGround->show();

    // What an earlier scan handed over is filed before the page resets, and
    // then goes: a new scan starts from nothing.
    m_feed->waitIdle();
    {
        std::lock_guard lock(m_pendingMutex);
        m_pending = Pending{};
    }
    releaseResults();
    m_backupfiles = 0;
    m_timings.reset();
    const auto current = m_host.currentNode();
    if (current)
        m_tree.setDeviceName(current->strDeviceName());
    m_feed->reset(current ? current->backUpFilePath() : QString());
    m_intake.BackUpFilesNum = 0;
    m_intake.deleteeFilesNum = 0;
    m_intake.resetKindCounters();
    // Only the scan pane shows; no category is picked, nothing ticked.
    ui->categories->resetForScan();
    m_scanFinished = false;
    m_startRefused = false;

    ui->saveBtn->setEnabled(false);
    ui->homeBtn->setEnabled(false);

    if (const auto node = m_host.currentNode()) {
        const QString value = QStringLiteral("%1");
        setPreviewLabel(ui->backupNameInfolab, value, node->strDeviceName());
        setPreviewLabel(ui->backupSerialInfolab, value, node->strDeviceSerial());
        setPreviewLabel(ui->deviceTypeInfolab, value, node->strDeviceType());
        setPreviewLabel(ui->iOSTypeInfolab, value, node->strIOSVersion());
        setPreviewLabel(ui->backupDateInfolab, value, node->strDeviceBackUpTime());
    }

    QStringList empty;
    for (const char *kind : {"Photo&Video:  ", "Contacts:  ", "Messages:  ", "Notes:  ", "Call History:  "})
        empty << QLatin1String(kind) << QLatin1String(kind);
    setSummaryLabels(empty);

    ui->logoImageView->hide();
    ui->exportBtn->hide();

    // The pop-up waits for the scan's end.
    ui->backupPopBtn->setEnabled(false);
    if (!fillBackupPopUp())
        showNoBackup();
}

void PRResultViewController::backupListChanged()
{
    // The pop-up's rows are the list's: a pick reads the list by its row.
    fillBackupPopUp();
}

bool PRResultViewController::fillBackupPopUp()
{
    PRIOSDeviceController *list = m_host.GetPRIOSDeviceController();
    const auto &entries = list ? list->arrangedObjects() : QList<std::shared_ptr<PRIOSDeviceNode>>();
    const auto shown = m_host.currentNode();
    QSignalBlocker block(ui->backupPopBtn);
    ui->backupPopBtn->clear();
    if (entries.isEmpty()) {
        ui->backupPopBtn->addItem(tr("No Device"));
        ui->backupPopBtn->setEnabled(false);
        m_currentSelect = 0;
        return false;
    }
    ui->backupPopBtn->show();
    // The backup shown is found by its folder: the list may have been read
    // again since it was picked, and rows come and go.
    m_currentSelect = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &entry = entries.at(i);
        ui->backupPopBtn->addItem(QStringLiteral("%1 %2").arg(entry->strDeviceName(), entry->strDeviceBackUpTime()));
        if (shown && entry->backUpFilePath() == shown->backUpFilePath())
            m_currentSelect = int(i);
    }
    ui->backupPopBtn->setCurrentIndex(m_currentSelect);
    return true;
}

void PRResultViewController::showNoBackup()
{
    // Nothing will be scanned: the page says why and home leads on.
    ui->scanProgressor->setProgressValue(0);
    ui->progressTextField->setText(QStringLiteral("0%"));
    ui->scanProgressor->hide();
    ui->progressTextField->hide();
    ui->scanInfolab->setText(tr("No backup was found on this computer."));
    ui->logoImageView->show();
    ui->homeBtn->setEnabled(true);
    QWidget *window = m_host.mainWindow();
    if (m_host.getDeviceConnected()) {
        QMessageBox box(QMessageBox::Question, QString(),
                        tr("No backups have been found. Do you want to backup your device with Ostra?"),
                        QMessageBox::NoButton, window);
        QPushButton *backup = box.addButton(tr(" Backup "), QMessageBox::AcceptRole);
        box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(backup);
        box.exec();
        if (box.clickedButton() == backup) {
            m_host.ClickBackup();
            m_host.ClickBackupAction();
        }
    } else {
        QMessageBox box(QMessageBox::Information, QString(),
                        tr("No backups have been found. Please connect your iOS device to Mac and backup with "
                           "Ostra/iTunes."),
                        QMessageBox::NoButton, window);
        box.addButton(tr(" OK "), QMessageBox::AcceptRole);
        box.exec();
    }
}

bool PRResultViewController::backupIsEncrypted(const QString &folder)
{
    const auto manifest = PropertyList::readDictionary(folder + QStringLiteral("/Manifest.plist"));
    return manifest && manifest->value(QStringLiteral("IsEncrypted")).toBool();
}

void PRResultViewController::actSelectBackUpBtn(int index)
{
    // The backup shown is picked again only to retry a refused start.
    if ((index == m_currentSelect && !m_startRefused) || index < 0)
        return;
    PRIOSDeviceController *list = m_host.GetPRIOSDeviceController();
    const auto entry = list ? list->nodeAt(index) : nullptr;
    if (!entry)
        return;
    // The page belongs to its scan until that scan's end has been shown (the
    // pop-up is disabled meanwhile; this guards a call made all the same).
    if (!m_scanFinished) {
        ui->backupPopBtn->setCurrentIndex(m_currentSelect);
        return;
    }
    // An encrypted backup is refused before anything of the page changes,
    // so the results shown stay usable and the pop-up shows them again.
    if (backupIsEncrypted(entry->backUpFilePath())) {
        ui->backupPopBtn->setCurrentIndex(m_currentSelect);
        openSheetAlert(m_host.mainWindow(), QStringLiteral("encryptedBackupAlert"),
                       tr("The iTunes backup has been encrypted by iTunes, please decrypt with iTunes."),
                       tr("Connect your iOS device with the computer, and open the iTunes and access your device "
                          "summary setting, check Encrypt iPhone backup button to unlock your iPhone private data. "
                          "Then go back and scan again."),
                       tr(" Ok "));
        return;
    }
    m_currentSelect = index;
    releaseUIMemory();
    ui->categories->resetSelectionCount();
    m_intake.BackUpFilesNum = 0;
    m_intake.deleteeFilesNum = 0;
    ui->backupPopBtn->setEnabled(false);
    m_host.setCurrentNode(entry);
    m_host.IOSVersionIOS6(entry->strIOSVersion());
    // The page is reset before the scan starts posting into it.
    m_host.showResultView();
    if (!m_host.ScanIOSBackFile(entry->backUpFilePath()))
        scanRefused();
}

void PRResultViewController::scanRefused()
{
    // Nothing will end this scan: the page ends it here, with the pop-up
    // and home usable so that the user can choose again. The scan that
    // holds the scanner may still file into the intake, so the record
    // categories stay shut, and its end, when it comes, is not this page's.
    m_scanGeneration = 0;
    {
        std::lock_guard lock(m_pendingMutex);
        m_pending = Pending{};
    }
    m_startRefused = true;
    showScanControls();
    openSheetAlert(m_host.mainWindow(), QStringLiteral("scanRefusedAlert"), tr("Another scan is still running."),
                   tr("Wait until it has ended, then choose the backup again."), tr(" Ok "));
}

void PRResultViewController::releaseUIMemory()
{
    m_feed->waitIdle();
    releaseResults();
    m_backupfiles = 0;
}

void PRResultViewController::releaseResults()
{
    // Nothing may read the records once they are handed over: the workers
    // that do stop first, and every view lets go, so that the queue holds
    // the last references and the whole lot is freed there, not here (on a
    // large backup that took the better part of a second).
    std::vector<QList<PRNodeRef>> tables = ui->categories->takeContents();
    m_releases.release(
        ReleasedResults{std::exchange(m_intake, PRResultIntake{}), std::move(tables), m_tree.takeData()});
}

void PRResultViewController::actHome()
{
    QMessageBox box(QMessageBox::Question, QString(),
                    tr("Are you sure you want to go back to Home? If Back, the scanning results will not be saved."),
                    QMessageBox::NoButton, m_host.mainWindow());
    box.setObjectName(QStringLiteral("homeConfirmation"));
    QPushButton *back = box.addButton(tr(" Back "), QMessageBox::AcceptRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(back);
    box.exec();
    if (box.clickedButton() != back)
        return;
    releaseUIMemory();
    // Going home leaves the window the size the user gave it.
    hide();
    m_host.showMainView();
    m_intake.BackUpFilesNum = 0;
    m_intake.deleteeFilesNum = 0;
    ui->categories->resetSelectionCount();
    m_currentSelect = 0;
}
