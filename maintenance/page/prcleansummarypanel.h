#pragma once

#include <QWidget>

#include <memory>

// The head of the cleaner's main view: the scan in progress (its bar and the
// running totals per kind), the finished scan's summary with the fix button,
// and the fix's result. The application delegate writes these labels (they
// are its outlets, found by object name: topInfoAnytlab, cleanprogressor,
// tempJunkFileTextlab, cacheTextlab, cookieTextlab, cleanFilelab, fixInfolab
// and the views cleanScanView, cleanFinishView, fixResultView); the panel
// only lays them out and says when its buttons ask for the fix or a scan.
class PRCleanSummaryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PRCleanSummaryPanel(QWidget *parent = nullptr);
    ~PRCleanSummaryPanel() override;

    // Shows one of the three views and hides the other two. The scan view
    // starts with its bar and running totals.
    void showScanView();
    void showFinishView();
    void showFixResultView();
    // The scan view without a scan: the text (no phone, or why a scan
    // stopped) in place of the bar; offerScan shows "Scan Again".
    void showScanMessage(const QString &text, bool offerScan, bool withTotals);
    // "Fix Now" is offered only when the cleaner is free and found files.
    void setFixEnabled(bool enabled);

Q_SIGNALS:
    // "Fix Now" was clicked.
    void fixRequested();
    // "Scan Again" was clicked (after the fix, or after a scan that did not
    // finish).
    void scanRequested();

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
};
