#include "transfer/page/prtransferexportsheet.h"

#include "filesafety/exportpaths.h"
#include "filesafety/prreveal.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QFileDialog>
#include <QWidget>

PRTransferExportSheet::PRTransferExportSheet(QObject *parent)
    : QObject(parent)
{
}

PRTransferExportSheet::~PRTransferExportSheet() = default;

void PRTransferExportSheet::setExporter(TransferExport which, Exporter exporter)
{
    m_exporters[std::size_t(which)] = std::move(exporter);
}

QString PRTransferExportSheet::proposedExportName(const QDateTime &now)
{
    return PRExportPaths::proposedExportName(now);
}

void PRTransferExportSheet::ExportOpenpanelAction()
{
    delete m_sp;
    m_sp = new QFileDialog(m_view ? m_view->window() : nullptr);
    m_sp->setObjectName(QStringLiteral("transferExportSheet"));
    m_sp->setAcceptMode(QFileDialog::AcceptSave);
    m_sp->setFileMode(QFileDialog::AnyFile);
    m_sp->setOption(QFileDialog::DontUseNativeDialog);
    m_sp->setDirectory(Paths::dialogFolder());
    m_sp->selectFile(proposedExportName(QDateTime::currentDateTime()));
    m_sp->setWindowModality(Qt::WindowModal);
    connect(m_sp, &QFileDialog::finished, this, &PRTransferExportSheet::savePanelDidEnd);
    m_sp->open();
}

void PRTransferExportSheet::savePanelDidEnd(int returnCode)
{
    if (returnCode != QDialog::Accepted || !m_sp) {
        Q_EMIT exportCancelled();
        return;
    }
    // The folder exactly as chosen: nothing in it is rewritten.
    m_exportPath = m_sp->selectedFiles().value(0);
    Paths::rememberDialogChoice(m_exportPath);
    m_sp->hide();
    const int chosen = m_exportFlags.first();
    const bool exporting = chosen >= 0 && m_exporters[std::size_t(chosen)];
    if (exporting)
        m_exporters[std::size_t(chosen)](m_exportPath);
    Q_EMIT exportStarted(m_exportPath);
    // An export shows its folder once its files are there (the folder does
    // not exist yet while the sheet closes); without one the folder is
    // shown at once.
    if (!exporting)
        PRReveal::showFolderLater(m_exportPath);
}
