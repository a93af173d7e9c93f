#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QDialog;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QWidget;

// The shell's small windows beside the main one: the welcome sheet, the
// exit-feedback sheet, the product's web links (in the about box and the
// footer) and the companion step. Sheets are window-modal and never run a
// nested event loop.
class PRSecondaryWindows : public QObject
{
    Q_OBJECT

public:
    // Builds both sheets on the main window, adds the links to its about
    // box ("aboutWindow") and takes its sending indicator ("senderIndicator")
    // into the feedback sheet.
    PRSecondaryWindows(QWidget &window, QObject *parent);
    ~PRSecondaryWindows() override;

    // Welcome sheet.
    void showLeadWindow();
    void ClickStart();

    // Exit-feedback sheet.
    void showCryWindow();
    void Cancel();
    void Exit();
    void Sender();
    // The sending thread's body; its window half runs on the GUI thread.
    void sendEmailHandle();
    void SendEmialTimer_hander();

    // Web links, opened through the desktop opener of PRReveal.
    void ClickCheckupDate();
    void ClickHomePage();
    void ClickHelp();
    void ClickLearnMore();
    static QUrl productPageUrl();
    static QUrl homePageUrl();
    static QUrl helpPageUrl();
    static QUrl resourcePageUrl();

    // The companion application's move and launch. No companion ships with
    // the Linux build, so its source is never found and the step only logs.
    void MoveAndRunTWAgent();
    static QString companionSourcePath();

    // The feedback's sending thread while it runs or until the next run
    // joins it; null before the first.
    QThread *emailThread() const;

Q_SIGNALS:
    // The feedback sheet ended the run; the application quits right after.
    void applicationTerminating();

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
    void buildLeadWindow();
    void buildCryWindow();
    void addAboutLinks();
    void endCryWindow();
    void endFeedbackRun();
    void terminateApplication();
    static void openLink(const QUrl &url);

    QWidget &m_window;
    // Set by whichever of the thread and the timer ends the run first.
    bool m_feedbackEnded = false;
};
