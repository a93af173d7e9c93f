/*
 * Builds the shell's welcome and feedback sheets on the main window, adds web-link buttons to the
 * window's about box, and runs the feedback sheet's send step. A send run starts a timer and a
 * worker thread together: the thread posts endFeedbackRun to the GUI thread and the timer calls it
 * there, so both arrivals run on one thread and m_feedbackEnded lets only the first close the
 * sheet and quit the application. Web links go through PRReveal's opener, and the companion step
 * only logs a path. The sending thread is the one object this class deletes itself, so it is
 * joined before each new run and in the destructor.
 */
#include "app/secondarywindows.h"

#include "app/veldruneappdelegate.h"
#include "app/prmainwindow.h"
#include "filesafety/prreveal.h"
#include "results/prresultviewcontroller.h"
#include "widgets/prsharedcontrols.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The feedback run gives up waiting for its thread after this long.
constexpr int emailTimeoutMs = 10000;

// The button is flat and borderless with link-coloured text, so it reads as a link. Its parent is
// the about box, which owns and deletes it; its object name lets findChild reach it.
QPushButton *aboutLink(QWidget *parent, const QString &title, const char *name)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(lucidaGrande(11));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; color: rgb(121, 139, 167); }"));
    return b;
}

} // namespace

// Every pointer here is non-owning except emailThread. The dialogs are children of the main
// window, the link buttons of the about box, and the timer of this object.
struct PRSecondaryWindows::Ui
{
    QDialog *leadWindow = nullptr;
    QDialog *cryWindow = nullptr;
    QProgressBar *senderIndicator = nullptr;
    QTimer *emailTimer = nullptr;
    QThread *emailThread = nullptr;
    QPushButton *checkupDateBtn = nullptr, *homePageBtn = nullptr, *helpPageBtn = nullptr, *welcomeBtn = nullptr,
                *feedbackBtn = nullptr;
};

// buildCryWindow looks up the window's senderIndicator, so the main window must already hold its
// footer when this runs. If the window has no learnmoreBtn, that button is simply left
// unconnected.
PRSecondaryWindows::PRSecondaryWindows(QWidget &window, QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_window(window)
{
    buildLeadWindow();
    buildCryWindow();
    addAboutLinks();
    if (auto *learnMore = m_window.findChild<QPushButton *>(QStringLiteral("learnmoreBtn")))
        connect(learnMore, &QPushButton::clicked, this, &PRSecondaryWindows::ClickLearnMore);
}

PRSecondaryWindows::~PRSecondaryWindows()
{
    // The sheets went with the main window; only the sending thread is ours.
    if (ui->emailThread) {
        // The thread's body captures this, so the thread is joined before this object goes. Qt
        // also forbids destroying a QThread that is still running.
        ui->emailThread->wait();
        delete ui->emailThread;
    }
}

void PRSecondaryWindows::buildLeadWindow()
{
    // Parenting the sheet to the main window makes it a window-modal sheet over it, and makes the
    // window its owner, which is why the destructor leaves it alone.
    ui->leadWindow = new QDialog(&m_window);
    ui->leadWindow->setObjectName(QStringLiteral("leadWindow"));
    ui->leadWindow->setWindowTitle(tr("Welcome to Ostra"));
    ui->leadWindow->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(ui->leadWindow);
    auto *title = new QLabel(tr("Welcome to Ostra"), ui->leadWindow);
    title->setFont(lucidaGrande(18, true));
    layout->addWidget(title);
    auto *steps = new QLabel(tr("1. Click the backup tile to browse the iPhone and iPad backups on this computer and "
                                "bring back their records, deleted ones included.\n"
                                "2. Connect your iOS device with its cable to use the device pages: status, "
                                "transfer, cleaner, file system and backup."),
                             ui->leadWindow);
    steps->setWordWrap(true);
    steps->setFont(lucidaGrande(12));
    layout->addWidget(steps);
    auto *start = new QPushButton(tr("Start"), ui->leadWindow);
    start->setObjectName(QStringLiteral("startBtn"));
    start->setDefault(true);
    layout->addWidget(start, 0, Qt::AlignRight);
    connect(start, &QPushButton::clicked, this, &PRSecondaryWindows::ClickStart);
}

void PRSecondaryWindows::buildCryWindow()
{
    ui->cryWindow = new QDialog(&m_window);
    ui->cryWindow->setObjectName(QStringLiteral("cryWindow"));
    ui->cryWindow->setWindowTitle(tr("Feedback"));
    ui->cryWindow->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(ui->cryWindow);
    const QString word = tr("suggestions");
    // The translated word is wrapped in an orange span inside the translated sentence. If a
    // translation of the sentence lacks the translated word, replace changes nothing and the text
    // shows uncoloured.
    const QString coloured = QStringLiteral("<span style=\"color: rgb(253, 140, 9);\">%1</span>").arg(word);
    auto *ask = new QLabel(tr("Please help me get BETTER with your suggestions!").replace(word, coloured), ui->cryWindow);
    ask->setObjectName(QStringLiteral("feedbackTextlab"));
    ask->setTextFormat(Qt::RichText);
    ask->setFont(lucidaGrande(14));
    layout->addWidget(ask);
    auto *text = new QPlainTextEdit(ui->cryWindow);
    text->setObjectName(QStringLiteral("feedbackTextView"));
    layout->addWidget(text);
    auto *note = new QLabel(tr("This copy of Ostra has no mail service: nothing you write here is sent."), ui->cryWindow);
    note->setObjectName(QStringLiteral("feedbackNotelab"));
    note->setWordWrap(true);
    note->setFont(lucidaGrande(11));
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    // The indicator was made with the window's footer; it belongs beside the
    // button that starts the sending.
    ui->senderIndicator = m_window.findChild<QProgressBar *>(QStringLiteral("senderIndicator"));
    // Without the footer's indicator, the run goes on with no busy display; every later use checks
    // for null.
    if (ui->senderIndicator) {
        ui->senderIndicator->hide();
        buttons->addWidget(ui->senderIndicator);
    }
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), ui->cryWindow);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    auto *exit = new QPushButton(tr("Exit"), ui->cryWindow);
    exit->setObjectName(QStringLiteral("exitBtn"));
    auto *send = new QPushButton(tr("Send"), ui->cryWindow);
    send->setObjectName(QStringLiteral("sendBtn"));
    send->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(exit);
    buttons->addWidget(send);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &PRSecondaryWindows::Cancel);
    connect(exit, &QPushButton::clicked, this, &PRSecondaryWindows::Exit);
    connect(send, &QPushButton::clicked, this, &PRSecondaryWindows::Sender);
}

void PRSecondaryWindows::addAboutLinks()
{
    QDialog *about = m_window.findChild<QDialog *>(QStringLiteral("aboutWindow"));
    // With no about box, or one without a layout, no link buttons are made: their ui pointers stay
    // null and nothing is connected.
    if (!about || !about->layout())
        return;
    auto *links = new QHBoxLayout;
    ui->homePageBtn = aboutLink(about, tr("Home Page"), "homePageBtn");
    ui->checkupDateBtn = aboutLink(about, tr("Check for Updates"), "checkupDateBtn");
    ui->helpPageBtn = aboutLink(about, tr("Support"), "helpPageBtn");
    ui->welcomeBtn = aboutLink(about, tr("Getting Started"), "welcomeBtn");
    ui->feedbackBtn = aboutLink(about, tr("Feedback"), "feedbackBtn");
    for (QPushButton *b : {ui->homePageBtn, ui->checkupDateBtn, ui->helpPageBtn, ui->welcomeBtn, ui->feedbackBtn})
        links->addWidget(b);
    // The about box's layout takes ownership of the new row of links.
    about->layout()->addItem(links);
    connect(ui->homePageBtn, &QPushButton::clicked, this, &PRSecondaryWindows::ClickHomePage);
    connect(ui->checkupDateBtn, &QPushButton::clicked, this, &PRSecondaryWindows::ClickCheckupDate);
    connect(ui->helpPageBtn, &QPushButton::clicked, this, &PRSecondaryWindows::ClickHelp);
    connect(ui->welcomeBtn, &QPushButton::clicked, this, &PRSecondaryWindows::showLeadWindow);
    connect(ui->feedbackBtn, &QPushButton::clicked, this, &PRSecondaryWindows::showCryWindow);
}

// --- Welcome sheet ----------------------------------------------------------

void PRSecondaryWindows::showLeadWindow()
{
    // open() returns at once and the sheet's buttons do the rest, so no nested event loop runs
    // here.
    ui->leadWindow->open();
}

void PRSecondaryWindows::ClickStart()
{
    ui->leadWindow->close();
}

// --- Exit-feedback sheet ----------------------------------------------------

void PRSecondaryWindows::showCryWindow()
{
    ui->cryWindow->open();
}

void PRSecondaryWindows::endCryWindow()
{
    ui->cryWindow->close();
}

void PRSecondaryWindows::Cancel()
{
    endCryWindow();
}

void PRSecondaryWindows::Exit()
{
    endCryWindow();
    // Exit quits without sending, using the same signal-then-quit path as the end of a send run.
    terminateApplication();
}

void PRSecondaryWindows::Sender()
{
    // One sending run at a time.
    if (ui->emailTimer && ui->emailTimer->isActive())
        return;
    // The previous run's thread only posts one event before it returns, so this join is short. It
    // must happen before the pointer is reused.
    if (ui->emailThread) {
        ui->emailThread->wait();
        delete ui->emailThread;
        ui->emailThread = nullptr;
    }
    // Cleared so that this run's first arrival is handled and not taken for the previous run's.
    m_feedbackEnded = false;
    if (ui->senderIndicator) {
        // A range of 0 to 0 turns the progress bar into a busy indicator with no percentage.
        ui->senderIndicator->setRange(0, 0);
        ui->senderIndicator->show();
    }
    if (!ui->emailTimer) {
        ui->emailTimer = new QTimer(this);
        ui->emailTimer->setObjectName(QStringLiteral("emailTimer"));
        // The timer repeats, but its first timeout ends the run and stops it. It only fires if the
        // thread's posted call has not run within 10000 ms.
        ui->emailTimer->setInterval(emailTimeoutMs);
        connect(ui->emailTimer, &QTimer::timeout, this, &PRSecondaryWindows::SendEmialTimer_hander);
    }
    ui->emailTimer->start();
    // QThread::create runs the lambda on the new thread. Because the lambda captures this, every
    // path that drops the thread waits for it first.
    ui->emailThread = QThread::create([this] { sendEmailHandle(); });
    ui->emailThread->setObjectName(QStringLiteral("emailThread"));
    ui->emailThread->start();
}

// Runs on the sending thread and touches no widget. The queued call makes endFeedbackRun run later
// on the thread this object lives in.
void PRSecondaryWindows::sendEmailHandle()
{
    // There is no mail service to hand the text to; what remains is the
    // window's half, which is the GUI thread's. Never waits for it.
    QMetaObject::invokeMethod(this, [this] { endFeedbackRun(); }, Qt::QueuedConnection);
}

void PRSecondaryWindows::SendEmialTimer_hander()
{
    endFeedbackRun();
}

void PRSecondaryWindows::endFeedbackRun()
{
    // The thread and the timer both end the run; the later one finds it over.
    if (m_feedbackEnded)
        return;
    m_feedbackEnded = true;
    if (ui->emailTimer)
        ui->emailTimer->stop();
    if (ui->senderIndicator) {
        // Restoring a 0 to 1 range stops the busy animation before the bar is hidden, so the next
        // run starts from a plain bar.
        ui->senderIndicator->setRange(0, 1);
        ui->senderIndicator->hide();
    }
    qInfo("Feedback: nothing was sent (no mail service).");
    endCryWindow();
    terminateApplication();
}

void PRSecondaryWindows::terminateApplication()
{
    // The signal goes out before quit() is requested, so directly connected listeners react while
    // the event loop is still running.
    Q_EMIT applicationTerminating();
    // The delegate goes when the event loop returns, and joins its workers then.
    QCoreApplication::quit();
}

// --- Links ------------------------------------------------------------------

QUrl PRSecondaryWindows::productPageUrl()
{
    return QUrl(QStringLiteral("https://ostra.app/releases"));
}

QUrl PRSecondaryWindows::homePageUrl()
{
    return QUrl(QStringLiteral("https://ostra.app/"));
}

QUrl PRSecondaryWindows::helpPageUrl()
{
    // The help link is the one the results page uses, so both places open the same support page.
    return PRResultViewController::supportUrl();
}

QUrl PRSecondaryWindows::resourcePageUrl()
{
    return QUrl(QStringLiteral("https://ostra.app/#what-works-today"));
}

void PRSecondaryWindows::openLink(const QUrl &url)
{
    // A missing opener and an opener that reports failure are treated alike: the URL is logged and
    // nothing else happens.
    const auto opener = PRReveal::strategies().opener;
    if (!opener || !opener(url))
        qWarning().noquote() << "Could not open" << url.toString();
}

void PRSecondaryWindows::ClickCheckupDate()
{
    openLink(productPageUrl());
}

void PRSecondaryWindows::ClickHomePage()
{
    openLink(homePageUrl());
}

void PRSecondaryWindows::ClickHelp()
{
    openLink(helpPageUrl());
}

void PRSecondaryWindows::ClickLearnMore()
{
    openLink(resourcePageUrl());
}

// --- Companion application --------------------------------------------------

QString PRSecondaryWindows::companionSourcePath()
{
    // The companion is looked for next to the running executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/TWAgent.app");
}

void PRSecondaryWindows::MoveAndRunTWAgent()
{
    // The Linux build ships no companion: there is never a source to move
    // into the user's folders or to launch, as on a run after it was moved.
    qInfo().noquote() << QStringLiteral("twAppPath====%1").arg(companionSourcePath());
}

QThread *PRSecondaryWindows::emailThread() const
{
    // The thread may already have finished and still be returned here, until the next run or the
    // destructor joins and deletes it.
    return ui->emailThread;
}
