#pragma once

#include "transfer/page/transferexportflags.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QDateTime;
class QWidget;

// The transfer page's one export-to-folder sheet: an export action sets its
// flag, then opens the sheet; the sheet's end runs the chosen export with the
// folder named there, exactly as chosen.
class PRTransferExportSheet : public QObject
{
    Q_OBJECT

public:
    explicit PRTransferExportSheet(QObject *parent = nullptr);
    ~PRTransferExportSheet() override;

    // The sheet is modal to view's window (none: a window of its own).
    void setView(QWidget *view) { m_view = view; }

    using Exporter = std::function<void(const QString &exportPath)>;
    void setExporter(TransferExport which, Exporter exporter);
    // What an export action does first: its flag, and no other, is set.
    void chooseExport(TransferExport which) { m_exportFlags.choose(which); }
    bool isChosen(TransferExport which) const { return m_exportFlags.isSet(which); }
    // Opens the sheet ("transferExportSheet"), naming a new folder.
    void ExportOpenpanelAction();
    // The sheet open (or last opened), null before the first.
    QFileDialog *sp() const { return m_sp; }
    // The folder the sheet ended with last.
    QString exportPath() const { return m_exportPath; }

    // "Ostra 2024-03-05 - 14.07.09".
    static QString proposedExportName(const QDateTime &now);

Q_SIGNALS:
    // The sheet's folder was handed to an export (or only revealed).
    void exportStarted(const QString &exportPath);
    // The sheet was closed without a folder.
    void exportCancelled();

private:
    void savePanelDidEnd(int returnCode);

    QPointer<QWidget> m_view;
    QPointer<QFileDialog> m_sp;
    TransferExportFlags m_exportFlags;
    std::array<Exporter, kTransferExportCount> m_exporters;
    QString m_exportPath;
};
