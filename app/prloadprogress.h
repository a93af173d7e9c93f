#pragma once

#include <QObject>

#include <initializer_list>

class NotificationCenter;
class PRPhoneSystemViewController;
class PRTansferViewController;
class QProgressBar;
class QWidget;

// The sidebar's spinners while a device page loads its content, and the row
// buttons that the end of a load enables. A load's start comes by the page's
// signal; a load that finished says so by its notification ("musicScanFinished",
// "AppScanFinished", "photoScanFinished", "SystemlibhasFinished"), posted on
// the GUI thread; the pages' signals bring only the ends no notification
// tells (a load that failed or was cut short, the personal data's loads).
class PRLoadProgress : public QObject
{
    Q_OBJECT

public:
    PRLoadProgress(NotificationCenter &nc, QWidget *window, PRTansferViewController &transfer,
                   PRPhoneSystemViewController &system, QObject *parent = nullptr);
    ~PRLoadProgress() override;

    void SystemlibhasStartHandle();
    void AppScanhasStartHandle();
    void photoScanhasStartHandle();
    void musicScanhasStartHandle();
    void SystemlibhasFinishedHandle();
    void AppScanFinishedHandle();
    void photoScanFinishedHandle();
    void musicScanFinishedHandle();
    void contactScanhasStartHandle();
    void contactScanFinishedHandle();
    void messageScanhasStartHandle();
    void messageScanFinishedHandle();
    void noteScanhasStartHandle();
    void noteScanFinishedHandle();

private:
    void startSpinners(std::initializer_list<const char *> spinners);
    void finishRows(std::initializer_list<const char *> spinners, std::initializer_list<const char *> buttons);

    NotificationCenter &m_nc;
    QWidget *m_window;
};
