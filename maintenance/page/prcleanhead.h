#pragma once

#include <QObject>
#include <QString>

#include <memory>

class NotificationCenter;
class PRCleanViewController;

// The cleaner's head: the scan's bar and running totals per kind, the
// finished scan's summary, the labels that move by what a removal really
// removed, and the one-click fix with its result. It hears the cleaner by
// its notifications, which the scan, the removal and the fix post on the
// GUI thread; the page's summary panel lays its widgets out.
class PRCleanHead : public QObject
{
    Q_OBJECT

public:
    // The page's view must be built (it holds the summary panel).
    PRCleanHead(PRCleanViewController &page, NotificationCenter &nc, QObject *parent = nullptr);
    ~PRCleanHead() override;

    // A scan starts: the head starts from nothing, its totals are not added
    // to the last.
    void startScan();
    // The fix button: confirms, then removes everything the scan found.
    void CleanAlliPhoneFiles();

private:
    struct Ui;
    std::unique_ptr<Ui> ui;

    void CleanFileProgressInfoHandle(int percent);
    void AddCleanFileSizeThreadProgressInfoHandle(quint64 junk, quint64 cache, quint64 cookie);
    void CleanFilehasFinishedHandle(quint64 totalBytes);
    void cleanScanCutShort(const QString &why);
    void CleanAlliPhoneFilesThreader(const QString &text);
    void writeCleanSummary(quint64 count, quint64 bytes);

    PRCleanViewController &m_page;
    NotificationCenter &m_nc;
    QString allCleanFileNumber, allCleanFileSize;
    quint64 allCacheFileNumber = 0, allJunkFileNumber = 0, allCookFileNumber = 0;
    int cleanTimeCount = 0;
    double FileNumber = 0;
    int totalTime = 0;
};
