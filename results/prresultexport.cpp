// Export from the results page: the save sheet, the run on its worker with
// a progress sheet read once a second, and the conversation picture.

#include "results/prresultexport.h"

#include "backup/priosdevicenode.h"
#include "filesafety/exportpaths.h"
#include "filesafety/prreveal.h"
#include "platform/paths.h"
#include "widgets/prconversationview.h"
#include "results/prresultcategories.h"
#include "results/prresultpagehost.h"
#include "results/prresultpreviews.h"
#include "results/prtreecontroller.h"
#include "results/resultintake.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keeps the records whose bSelected() is true, in their original order, by copying their shared
// pointers; an empty or untouched list gives an empty result.
template<typename T>
QList<std::shared_ptr<T>> ticked(const Records<T> &records)
{
    QList<std::shared_ptr<T>> out;
    for (const auto &r : records)
        if (r->bSelected())
            out.append(r);
    return out;
}

} // namespace

// sp is a QPointer, so deleting it is harmless once Qt has already destroyed the panel, since the
// pointer then reads null.
struct PRResultExport::Ui
{
    QPointer<QFileDialog> sp;
    QDialog *saveWindow = nullptr;
    QProgressBar *saveProgressor = nullptr;
    QLabel *savepercentlab = nullptr;
    QTimer *recoverTimer = nullptr;
};

// The progress sheet and timer are built once and reused for every run; parenting to page ties
// this object's lifetime to the page.
PRResultExport::PRResultExport(PRResultPageHost &host, const PRResultIntake &intake, const PRTreeController &tree,
                               const PRResultCategories &categories, QWidget *page)
    : QObject(page)
    , m_host(host)
    , m_intake(intake)
    , m_tree(tree)
    , m_categories(categories)
    , m_page(page)
    , ui(std::make_unique<Ui>())
{
    ui->saveWindow = new QDialog(page);
    ui->saveWindow->setObjectName(QStringLiteral("saveWindow"));
    ui->saveWindow->setWindowTitle(tr("Recovering"));
    ui->saveWindow->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(ui->saveWindow);
    layout->addWidget(new QLabel(tr("Recovering the selected files, please wait..."), ui->saveWindow));
    ui->saveProgressor = new QProgressBar(ui->saveWindow);
    ui->saveProgressor->setObjectName(QStringLiteral("saveProgressor"));
    ui->saveProgressor->setRange(0, 100);
    ui->saveProgressor->setTextVisible(false);
    ui->saveProgressor->setMinimumWidth(320);
    layout->addWidget(ui->saveProgressor);
    ui->savepercentlab = new QLabel(QStringLiteral("0%"), ui->saveWindow);
    ui->savepercentlab->setObjectName(QStringLiteral("savepercentlab"));
    ui->savepercentlab->setAlignment(Qt::AlignRight);
    layout->addWidget(ui->savepercentlab);
    auto *cancel = new QPushButton(tr("Cancel"), ui->saveWindow);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // The cancel button only asks the run to stop; the sheet stays up until the finished handler
    // hides it.
    connect(cancel, &QPushButton::clicked, this, [this] { m_export.cancel(); });
    // Closing the sheet with Escape cancels as well; the sheet goes when the run has ended.
    connect(ui->saveWindow, &QDialog::rejected, this, [this] {
        if (m_export.isRunning()) {
            m_export.cancel();
            // Rejecting a dialog hides it, so it is reopened at once; while a run is going, only
            // the finished handler takes the sheet down.
            ui->saveWindow->open();
        }
    });

    // One reading per second; between readings the bar keeps its last value.
    ui->recoverTimer = new QTimer(this);
    ui->recoverTimer->setObjectName(QStringLiteral("recoverTimer"));
    ui->recoverTimer->setInterval(1000);
    connect(ui->recoverTimer, &QTimer::timeout, this, &PRResultExport::IphonerecoveryTimer_hander);
    // The connection has this object as its receiver, so a finished signal emitted on another
    // thread is delivered on this object's thread.
    connect(&m_export, &PRExportRun::finished, this, &PRResultExport::saveProgressorHanderToMainThread);
}

PRResultExport::~PRResultExport()
{
    // Cancelling before waiting means wait() does not block for the rest of a long run.
    m_export.cancel();
    m_export.wait();
}

bool PRResultExport::isExporting() const
{
    return m_export.isRunning();
}

QWidget *PRResultExport::sheetParent() const
{
    return m_host.mainWindow() ? m_host.mainWindow() : m_page;
}

QString PRResultExport::proposedExportName(const QDateTime &now)
{
    return PRExportPaths::proposedExportName(now);
}

// A second request during a run is ignored. Otherwise the bar and label go back to 0%, so the
// sheet does not show the previous run's value before the first timer reading.
void PRResultExport::actRecovery()
{
    if (m_export.isRunning())
        return;
    m_recovredFilesNum = 0;
    ui->saveProgressor->setValue(0);
    ui->savepercentlab->setText(QStringLiteral("0%"));
    // Any previous panel and its connection are dropped, so only one panel ever delivers
    // fileSelected.
    delete ui->sp;
    ui->sp = new QFileDialog(sheetParent(), tr("Recover to"), Paths::homeFolder());
    ui->sp->setObjectName(QStringLiteral("savePanel"));
    ui->sp->setAcceptMode(QFileDialog::AcceptSave);
    ui->sp->setFileMode(QFileDialog::AnyFile);
    ui->sp->selectFile(proposedExportName(QDateTime::currentDateTime()));
    ui->sp->setWindowModality(Qt::WindowModal);
    // fileSelected fires only on acceptance; dismissing the panel starts nothing.
    connect(ui->sp, &QFileDialog::fileSelected, this, &PRResultExport::savePanelDidEnd);
    ui->sp->open();
}

PRExportRun::Job PRResultExport::exportJob() const
{
    PRExportRun::Job job;
    job.recoverPath = m_recoverPath;
    // The device name stays empty when the host has no current node.
    if (const auto node = m_host.currentNode())
        job.deviceName = node->strDeviceName();
    job.photoAndVideos = ticked(m_intake.photoAndVideoArray);
    job.contacts = ticked(m_intake.contactArray);
    job.conversations = ticked(m_intake.messageTreeArray);
    job.notes = ticked(m_intake.noteArray);
    job.calls = ticked(m_intake.callHistoryArray);
    job.bookMarks = ticked(m_intake.bookMarkArray);
    job.calendarEvents = ticked(m_intake.calenderArray);
    job.socialFiles = ticked(m_intake.faceTwitterArray);
    // Files ticked in the backup tree are gathered by PRExportRun from the tree controller, not
    // from the intake arrays.
    job.backupFiles = PRExportRun::tickedBackupFiles(m_tree);
    // The folder is shown by the page once it has told the user how it went.
    job.revealWhenDone = false;
    return job;
}

void PRResultExport::savePanelDidEnd(const QString &path)
{
    if (path.isEmpty() || m_export.isRunning())
        return;
    m_recoverPath = QDir::cleanPath(path);
    // For example, 40 ticked table records and 7 tree files give 47. Both counts are widened to
    // quint64 before adding.
    m_allSelectedFileNum = quint64(m_categories.selectedFilesNum()) + quint64(m_tree.getTreeSelectedItemNum());
    // When the run refuses to start, neither the sheet nor the timer is started.
    if (!m_export.start(exportJob()))
        return;
    ui->saveWindow->open();
    ui->recoverTimer->start();
}

void PRResultExport::IphonerecoveryTimer_hander()
{
    m_recovredFilesNum = int(m_export.done());
    const int percent = m_export.percent();
    ui->saveProgressor->setValue(percent);
    ui->savepercentlab->setText(QStringLiteral("%1%").arg(percent));
}

void PRResultExport::saveProgressorHanderToMainThread(const PRExportRun::Result &result)
{
    // Resets the bar to 0% here as well, so a reopened sheet never starts at the last run's value.
    ui->recoverTimer->stop();
    ui->saveWindow->hide();
    ui->saveProgressor->setValue(0);
    ui->savepercentlab->setText(QStringLiteral("0%"));
    m_recovredFilesNum = 0;
    // Failures are reported only for a run that was not cancelled.
    if (!result.failures.isEmpty() && !result.cancelled) {
        QStringList lines;
        // Lists at most 12 failures. For example, 15 failures give 12 lines plus "and 3 more."
        for (qsizetype i = 0; i < result.failures.size() && i < 12; ++i)
            lines << QStringLiteral("%1: %2").arg(result.failures[i].path, result.failures[i].reason);
        if (result.failures.size() > 12)
            lines << tr("and %n more.", nullptr, int(result.failures.size() - 12));
        auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                    tr("%n item(s) could not be recovered.", nullptr, int(result.failures.size())),
                                    QMessageBox::Ok, sheetParent());
        box->setObjectName(QStringLiteral("exportFailures"));
        box->setInformativeText(tr("%n file(s) were written to %1.", nullptr, result.written).arg(result.root));
        box->setDetailedText(lines.join(QLatin1Char('\n')));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    }
    // The folder is revealed only when something was written and the run was not cancelled.
    if (!result.cancelled && result.written > 0)
        PRReveal::showFolderLater(result.root);
    // Emitted for every ending, whether it succeeded, failed or was cancelled.
    Q_EMIT exportEnded(result);
}

void PRResultExport::actExportImage()
{
    PRConversationView *conversationView = m_categories.previews().conversation();
    const auto conversation = conversationView->currentMessageTreeNode();
    // Without a shown conversation or its view, nothing is written and no signal is emitted.
    if (!conversation || !conversationView->documentView())
        return;
    // Drawn on the GUI thread; written and revealed on a worker.
    const QImage picture = conversationView->documentView()->grab().toImage();
    // Falls back to the conversation's address when it has no name.
    const QString name = conversation->messageTreeNodeName().isEmpty() ? conversation->messageTreeNodeAdress()
                                                                       : conversation->messageTreeNodeName();
    // Guards the queued emit: if this object is gone by then, the signal is skipped.
    QPointer<PRResultExport> exporter(this);
    QThreadPool::globalInstance()->start([picture, name, exporter] {
        const QString folder = PRExportRun::pictureFolder();
        const QString written = PRExportRun::saveConversationPicture(picture, folder, name);
        if (!written.isEmpty())
            PRReveal::showFolder(folder);
        // The emit is queued to run on the GUI thread and carries an empty path when the write
        // failed.
        QMetaObject::invokeMethod(
            qApp, [exporter, written] {
                if (exporter)
                    Q_EMIT exporter->conversationPictureSaved(written);
            },
            Qt::QueuedConnection);
    });
}
