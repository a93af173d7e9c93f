/*
 * Builds the results page's help links and two dialogs, and reacts to clicks and hovers on them.
 * The log link and the three link buttons go into the links row. The help dialog walks through
 * three steps, tracked by m_currentStep, which cycles 0, 1, 2 and back to 0 on each Next click.
 * The feedback dialog is refilled each time it opens. Hover highlighting comes from the
 * notification center, whose observers are added in the constructor and removed in the destructor.
 * Every external link goes through openLink to QDesktopServices.
 */
#include "results/prresulthelpsheets.h"

#include "filesafety/primages.h"
#include "platform/notificationcenter.h"
#include "results/prresultwidgets.h"
#include "widgets/prsharedcontrols.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using PRResultWidgets::label;

namespace {

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Holds plain pointers only: every widget is created with the page or a dialog as its Qt parent,
// which deletes it.
struct PRResultHelpSheets::Ui
{
    QLabel *getLogImageView = nullptr, *remindlab = nullptr;
    QPushButton *getLogBtn = nullptr;
    PRButton *facebookBtn = nullptr, *twitterBtn = nullptr, *feedBackBtn = nullptr;
    // Help sheet.
    QDialog *guidWindow = nullptr;
    QLabel *showStepImageView = nullptr, *showStepBtn = nullptr, *step1lab = nullptr, *firstTiplab = nullptr;
    QPushButton *nextBtn = nullptr;
    // Feedback sheet.
    QDialog *feedbackWindow = nullptr;
    PRFeedBackView *feedbackTextView = nullptr;
    QLineEdit *feedbackEmailVaule = nullptr;
    QPushButton *supprotBtn = nullptr, *feedbackHelpBtn = nullptr;
};

// The widgets are laid out here once and reused; later clicks only change their contents and
// visibility.
PRResultHelpSheets::PRResultHelpSheets(NotificationCenter &nc, QWidget *page, QBoxLayout *links)
    : QObject(page)
    , m_nc(nc)
    , ui(std::make_unique<Ui>())
{
    ui->getLogImageView = named(new PRBackdrop(QStringLiteral("backgroundlog"), page), "getLogImageView");
    ui->getLogImageView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *logRow = new QHBoxLayout(ui->getLogImageView);
    logRow->setContentsMargins(10, 1, 10, 1);
    ui->getLogBtn = named(new QPushButton(ui->getLogImageView), "getLogBtn");
    ui->getLogBtn->setFlat(true);
    ui->getLogBtn->setCursor(Qt::PointingHandCursor);
    ui->getLogBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; color: rgb(74, 120, 181); }"));
    // Stays hidden: it is only the holder of the reminder text that getLogBtn copies below.
    ui->remindlab = named(label(ui->getLogImageView, {}, 11), "remindlab");
    ui->remindlab->hide();
    logRow->addWidget(ui->getLogBtn);
    links->addWidget(ui->getLogImageView);
    links->addStretch(1);
    ui->facebookBtn = named(PRResultWidgets::linkButton(page, tr("Facebook")), "facebookBtn");
    ui->twitterBtn = named(PRResultWidgets::linkButton(page, tr("Twitter")), "twitterBtn");
    ui->feedBackBtn = named(PRResultWidgets::linkButton(page, tr("Feedback")), "feedBackBtn");
    links->addWidget(ui->facebookBtn);
    links->addWidget(ui->twitterBtn);
    links->addWidget(ui->feedBackBtn);
    ui->remindlab->setText(tr("Have not find deleted files?"));
    // Copies the label's text, so changing the text set just above changes the visible button as
    // well.
    ui->getLogBtn->setText(ui->remindlab->text());
    connect(ui->getLogBtn, &QPushButton::clicked, this, &PRResultHelpSheets::clickGetLog);
    connect(ui->feedBackBtn, &QPushButton::clicked, this, &PRResultHelpSheets::clickFeedBack);
    connect(ui->facebookBtn, &QPushButton::clicked, this, &PRResultHelpSheets::clickFacebook);
    connect(ui->twitterBtn, &QPushButton::clicked, this, &PRResultHelpSheets::clickTwitter);

    // Help sheet: three steps to get deleted records into a backup.
    ui->guidWindow = named(new QDialog(page), "guidWindow");
    ui->guidWindow->setWindowTitle(tr("Have not find deleted files?"));
    ui->guidWindow->setWindowModality(Qt::WindowModal);
    auto *help = new QVBoxLayout(ui->guidWindow);
    ui->step1lab = named(label(ui->guidWindow, tr("Have not find deleted files?"), 20), "step1lab");
    help->addWidget(ui->step1lab);
    ui->showStepBtn = named(new QLabel(ui->guidWindow), "showStepBtn");
    help->addWidget(ui->showStepBtn, 0, Qt::AlignHCenter);
    ui->showStepImageView = named(new QLabel(ui->guidWindow), "showStepImageView");
    ui->showStepImageView->setAlignment(Qt::AlignCenter);
    help->addWidget(ui->showStepImageView);
    ui->firstTiplab =
        named(label(ui->guidWindow, tr("Step1: Reboot your iPhone or other i-device."), 16), "firstTiplab");
    ui->firstTiplab->setWordWrap(true);
    help->addWidget(ui->firstTiplab);
    ui->nextBtn = named(new QPushButton(ui->guidWindow), "nextBtn");
    // This icon is swapped for a done icon at step three and put back when the sheet closes.
    ui->nextBtn->setIcon(iconNamed(QStringLiteral("nextBtn")));
    ui->nextBtn->setIconSize(QSize(90, 28));
    ui->nextBtn->setFlat(true);
    ui->nextBtn->setAccessibleName(tr("Next"));
    help->addWidget(ui->nextBtn, 0, Qt::AlignRight);
    connect(ui->nextBtn, &QPushButton::clicked, this, &PRResultHelpSheets::actNextClick);

    // Feedback sheet: collects an address and a suggestion (nothing is sent).
    ui->feedbackWindow = named(new QDialog(page), "feedbackWindow");
    ui->feedbackWindow->setWindowTitle(tr("Feedback"));
    auto *feedback = new QVBoxLayout(ui->feedbackWindow);
    ui->feedbackEmailVaule = named(new QLineEdit(ui->feedbackWindow), "feedbackEmailVaule");
    ui->feedbackEmailVaule->setPlaceholderText(tr("Your e-mail address"));
    feedback->addWidget(ui->feedbackEmailVaule);
    ui->feedbackTextView = named(new PRFeedBackView(ui->feedbackWindow), "feedbackTextView");
    feedback->addWidget(ui->feedbackTextView);
    auto *feedbackButtons = new QHBoxLayout;
    ui->supprotBtn = named(new QPushButton(tr("Support"), ui->feedbackWindow), "supprotBtn");
    ui->supprotBtn->setFlat(true);
    ui->supprotBtn->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: blue; text-decoration: underline; }"));
    ui->feedbackHelpBtn =
        named(new QPushButton(tr("Need Help? Go to our Support Portal"), ui->feedbackWindow), "feedbackHelpBtn");
    ui->feedbackHelpBtn->setFlat(true);
    ui->feedbackHelpBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    auto *dontSend = new QPushButton(tr("Don't Send"), ui->feedbackWindow);
    auto *send = new QPushButton(tr("Send"), ui->feedbackWindow);
    feedbackButtons->addWidget(ui->feedbackHelpBtn);
    feedbackButtons->addWidget(ui->supprotBtn);
    feedbackButtons->addStretch(1);
    feedbackButtons->addWidget(dontSend);
    feedbackButtons->addWidget(send);
    feedback->addLayout(feedbackButtons);
    connect(dontSend, &QPushButton::clicked, this, &PRResultHelpSheets::ClickDontSendFeedBack);
    connect(send, &QPushButton::clicked, this, &PRResultHelpSheets::clickSendFeedBack);
    connect(ui->supprotBtn, &QPushButton::clicked, this, &PRResultHelpSheets::clickSupport);
    connect(ui->feedbackHelpBtn, &QPushButton::clicked, this, &PRResultHelpSheets::clickSupport);

    // Both observers are registered under this object, so the single removeObserver(this) in the
    // destructor drops both and no callback reaches a destroyed object.
    m_nc.addObserver(this, QStringLiteral("PRbuttonMouseEntered"),
                     [this](const Notification &n) { hoverLink(n.object.value<QObject *>(), true); });
    m_nc.addObserver(this, QStringLiteral("PRbuttonMouseExited"),
                     [this](const Notification &n) { hoverLink(n.object.value<QObject *>(), false); });
}

PRResultHelpSheets::~PRResultHelpSheets()
{
    m_nc.removeObserver(this);
}

// The casts give the initializer list one element type; the PRButton links are used here as
// QPushButton.
void PRResultHelpSheets::setLinksEnabled(bool on)
{
    ui->getLogBtn->setEnabled(on);
    // Enables or disables the three link buttons along with the log button, in one loop.
    for (QPushButton *b : {static_cast<QPushButton *>(ui->facebookBtn), static_cast<QPushButton *>(ui->twitterBtn),
                           static_cast<QPushButton *>(ui->feedBackBtn)})
        b->setEnabled(on);
}

// Puts the step-one pictures back and rewinds the counter to 0, so the next Next click goes to
// step two.
void PRResultHelpSheets::clickGetLog()
{
    ui->showStepImageView->setPixmap(imageNamed(QStringLiteral("firstSteppic")));
    ui->showStepBtn->setPixmap(imageNamed(QStringLiteral("firstStep")));
    m_currentStep = 0;
    ui->guidWindow->open();
}

// Each click moves one step. For example, 0 shows step two and sets 1. Then 1 shows step three
// with the done icon and sets 2. Any other value restores step one's text and icon, hides the
// sheet and sets 0, so the next opening starts from step one.
void PRResultHelpSheets::actNextClick()
{
    switch (m_currentStep) {
    case 0:
        ui->showStepImageView->setPixmap(imageNamed(QStringLiteral("secondStepPic")));
        ui->showStepBtn->setPixmap(imageNamed(QStringLiteral("secondStep")));
        ui->firstTiplab->setText(tr("Step2: Backup with iTunes to obtain the latest database file."));
        m_currentStep = 1;
        break;
    case 1:
        ui->showStepImageView->setPixmap(imageNamed(QStringLiteral("thirdSteppic")));
        ui->showStepBtn->setPixmap(imageNamed(QStringLiteral("thirdStep")));
        ui->nextBtn->setIcon(iconNamed(QStringLiteral("DoneNom")));
        ui->firstTiplab->setText(tr("Strep3: Run Ostra and rescan."));
        m_currentStep = 2;
        break;
    default:
        ui->nextBtn->setIcon(iconNamed(QStringLiteral("nextBtn")));
        ui->firstTiplab->setText(tr("Step1: Reboot your iPhone or other i-device."));
        ui->guidWindow->hide();
        m_currentStep = 0;
        break;
    }
}

// Resets the sheet on every opening: gray 13-point hint text in the body and an empty address
// field.
void PRResultHelpSheets::clickFeedBack()
{
    ui->feedbackTextView->setPlainText(tr("Provide any suggestions or problems to us."));
    QFont font = ui->feedbackTextView->font();
    font.setPointSize(13);
    ui->feedbackTextView->setFont(font);
    ui->feedbackTextView->setTextColor(Qt::gray);
    ui->feedbackEmailVaule->clear();
    // show() is only called while the sheet is hidden, so clicking the link again leaves an open
    // sheet as it is.
    if (!ui->feedbackWindow->isVisible())
        ui->feedbackWindow->show();
}

// Only hides the sheet; the typed text stays until the next opening overwrites it.
void PRResultHelpSheets::ClickDontSendFeedBack()
{
    ui->feedbackWindow->hide();
}

void PRResultHelpSheets::clickSendFeedBack()
{
    // Nothing is sent anywhere: the sheet only collects.
}

QUrl PRResultHelpSheets::facebookUrl()
{
    return QUrl(QStringLiteral("https://www.facebook.com/ostra.app"));
}

QUrl PRResultHelpSheets::twitterUrl()
{
    return QUrl(QStringLiteral("https://twitter.com/ostra_app"));
}

QUrl PRResultHelpSheets::supportUrl()
{
    return QUrl(QStringLiteral("https://ostra.app/support"));
}

// Every link click goes through here, so the desktop's default handler decides how each address
// opens.
void PRResultHelpSheets::openLink(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void PRResultHelpSheets::clickFacebook()
{
    openLink(facebookUrl());
}

void PRResultHelpSheets::clickTwitter()
{
    openLink(twitterUrl());
}

// Both the Support button and the help button in the feedback sheet open this same page.
void PRResultHelpSheets::clickSupport()
{
    openLink(supportUrl());
}

void PRResultHelpSheets::hoverLink(QObject *button, bool entered)
{
    // Hover notifications come from every button of the application; only
    // the page's three links answer, and only on the GUI thread.
    if (button != ui->facebookBtn && button != ui->twitterBtn && button != ui->feedBackBtn)
        return;
    // The static_cast is sound because the pointer has just been matched against the three link
    // buttons.
    auto *b = static_cast<QPushButton *>(button);
    b->setCursor(entered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The font is rebuilt from the base 11-point face each time, so only the underline differs
    // between entering and leaving.
    QFont font = lucidaGrande(11);
    font.setUnderline(entered);
    b->setFont(font);
}
