#pragma once

#include "device/jobs/devicejob.h"
#include "maintenance/icloud/pricloudcopy.h"
#include "maintenance/icloud/priclouddircontroller.h"
#include "maintenance/icloud/pricloudfilecontroller.h"

#include <QImage>
#include <QWidget>

#include <memory>

// The iCloud folder of the cleaner's main view: the container table beside
// the file table of the selected container, "Select All", "Deselect All",
// the copy into Documents, and a preview of the selected file.
//
// The scan, the copy and the previews run as jobs of this computer (bound to
// no phone); their results come back on the pane's thread and a stale
// preview is dropped. Destroying the pane cancels them without waiting.
// Its tables, models and buttons carry their role as object name
// (icloudDirTableView, icloudFileTableView, copyButton, ...).
class PRiCloudPane : public QWidget
{
    Q_OBJECT

public:
    // The preview's longer side, and the largest file a preview reads.
    static constexpr int kPreviewSide = 512;
    static constexpr qint64 kMaxPreviewBytes = 64 * 1024 * 1024;

    explicit PRiCloudPane(QWidget *parent = nullptr);
    ~PRiCloudPane() override;

    // ScaniCloudDocumentAndData: reads the list on a worker and shows it
    // (scanFinished follows). Nothing when a scan runs. The page calls it
    // each time it is shown: the folder changes while the application runs.
    void ScaniCloudDocumentAndData();
    // The list has been read (stays false when the home folder has no
    // Library, so that a later display tries again).
    bool bHasScanFinish() const { return m_hasScanFinish; }
    bool isScanning() const { return m_scanning; }

    // Select or deselect every row of the file table.
    void SelectAlliCloudFileAction();
    void UnSelectAlliCloudFileAction();

    // Copies the selected rows of the file table (as the table shows them,
    // sorted or not) into Documents on a worker; copyFinished follows, and
    // Documents is revealed (PRReveal) when a file was copied. False, and
    // nothing happens, when no row is selected or a copy runs.
    bool ExportiCloudFileToDocumentAction();
    bool isCopying() const { return m_copying; }

    // The file nodes of the selected rows, in the order the table shows them.
    QList<PRiCloudFileNode> selectedFileNodes() const;
    // The picture a preview of path gives (worker side): a regular file of
    // at most kMaxPreviewBytes that decodes, scaled to fit side; else null.
    static QImage previewImageOf(const QString &path, int side = kPreviewSide);

    // The containers the last scan listed.
    QList<PRiCloudDirNode> iCloudDirDataArray() const;

Q_SIGNALS:
    void scanFinished(int containers, int files, bool truncated);
    void copyFinished(const PRiCloudCopyReport &report);
    // A preview reached the image area: a picture of the file, or the
    // "document" image when it gave none.
    void previewShown(const QString &path, bool picture);

private:
    struct Ui;

    void dirSelectionChanged();
    void fileSelectionChanged();
    void showPreview(const QString &path, const QImage &image);
    void updateButtons();

    std::unique_ptr<Ui> ui;
    bool m_hasScanFinish = false;
    bool m_scanning = false;
    bool m_copying = false;
    devjobs::JobLane m_lane{this};
    // A new selection starts a new generation: only its preview is shown.
    devjobs::JobLane m_previewLane{this};
};
