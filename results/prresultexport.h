#pragma once

#include "results/prexportrun.h"

#include <QObject>

#include <memory>

class PRResultCategories;
class PRResultIntake;
class PRResultPageHost;
class PRTreeController;
class QDateTime;
class QWidget;

// Export from the results page: the save panel, the run on its worker with
// a progress sheet read once a second, and the picture of the conversation
// shown.
class PRResultExport : public QObject
{
    Q_OBJECT

public:
    // Exports what is ticked in intake and tree; the sheets open over page.
    PRResultExport(PRResultPageHost &host, const PRResultIntake &intake, const PRTreeController &tree,
                   const PRResultCategories &categories, QWidget *page);
    // Cancels a run and waits for its end.
    ~PRResultExport() override;

    // Opens the save panel; its choice starts the run.
    void actRecovery();
    void savePanelDidEnd(const QString &path);
    // The progress sheet's reading of the run.
    void IphonerecoveryTimer_hander();
    void actExportImage();
    static QString proposedExportName(const QDateTime &now);
    bool isExporting() const;

Q_SIGNALS:
    // An export has ended (its sheet is closed, its failures shown).
    void exportEnded(const PRExportRun::Result &result);
    // The conversation picture was written (empty path when it failed).
    void conversationPictureSaved(const QString &path);

private:
    struct Ui;

    PRExportRun::Job exportJob() const;
    void saveProgressorHanderToMainThread(const PRExportRun::Result &result);
    QWidget *sheetParent() const;

    PRResultPageHost &m_host;
    const PRResultIntake &m_intake;
    const PRTreeController &m_tree;
    const PRResultCategories &m_categories;
    QWidget *m_page;
    PRExportRun m_export;
    int m_recovredFilesNum = 0;
    quint64 m_allSelectedFileNum = 0;
    QString m_recoverPath;
    std::unique_ptr<Ui> ui;
};
