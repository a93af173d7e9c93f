/*
 * Drives the fix from start to end. CleanAlliPhoneFiles starts the removal and the one-second
 * timer, each tick posts a capped pseudo-progress, and the removal's removalEnded report stops the
 * timer, posts 100 and emits fixEnded with what was really removed.
 */
#include "maintenance/clean/prcleanfix.h"

#include "platform/textformat.h"
#include "maintenance/clean/prcleanremoval.h"
#include "platform/notificationcenter.h"

#include <QCoreApplication>

PRCleanFix::PRCleanFix(PRCleanRemoval *removal, QObject *parent)
    : QObject(parent)
    , m_removal(removal)
{
    // Registered so PRCleanFixResult can be carried in a QVariant or through queued signals.
    qRegisterMetaType<PRCleanFixResult>();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PRCleanFix::cleanFilesTimer_hander);
    // Without a removal nothing is connected, and CleanAlliPhoneFiles refuses to start.
    if (m_removal)
        connect(m_removal, &PRCleanRemoval::removalEnded, this, &PRCleanFix::removalEnded);
}

PRCleanFix::~PRCleanFix() = default;

int PRCleanFix::totalTimeFor(quint64 fileNumber)
{
    // The limits are inclusive: 1,000 files give 10 s and 1,001 give 60 s.
    if (fileNumber <= 1000)
        return 10;
    if (fileNumber <= 9999)
        return 60;
    if (fileNumber <= 29999)
        return 180;
    if (fileNumber <= 49999)
        return 300;
    return 600;
}

int PRCleanFix::progressAt(int tick, int totalTime)
{
    // The product is computed in qint64 so a large tick cannot overflow. Tick 5 of 10 gives 50;
    // tick 12 of 10 would give 120 and is held at 99.
    if (totalTime <= 0 || tick <= 0)
        return 0;
    // The bar never claims the end before the removal reached it.
    return int(std::min<qint64>(99, qint64(tick) * 100 / totalTime));
}

QString PRCleanFix::fixResultText(quint64 files, quint64 bytes)
{
    return tr("%1 app issues have been fixed, Ostra had successfully free up %2 space on your device.")
        .arg(files)
        .arg(TextFormat::sizeText(bytes));
}

QString PRCleanFix::partialResultText(const PRCleanRemovalReport &report)
{
    // Nothing freed is said so, not as "0.00bytes".
    QString text = report.removedBytes == 0
                       ? tr("%1 of %2 app issues have been fixed; no space was freed on your device.")
                             .arg(report.removedFiles)
                             .arg(report.items.size())
                       : tr("%1 of %2 app issues have been fixed, Ostra freed up %3 space on your device.")
                             .arg(report.removedFiles)
                             .arg(report.items.size())
                             .arg(TextFormat::sizeText(report.removedBytes));
    // The removal's reason, when it gives one, follows on its own line.
    if (!report.reason.isEmpty())
        text += QLatin1Char('\n') + report.reason;
    return text;
}

bool PRCleanFix::CleanAlliPhoneFiles(const PRCleanRemovalRequest &confirmed)
{
    if (m_running || !m_removal)
        return false;
    PRCleanRemovalRequest request = confirmed;
    // Scope Fix marks the report as this fix's, so removalEnded can ignore the removal's other
    // runs.
    request.scope = PRCleanRemovalRequest::Scope::Fix;
    // Marked running first: the removal's end may be heard from inside start.
    m_running = true;
    m_removalRunning = true;
    m_fileNumber = quint64(request.files.size());
    m_totalTime = totalTimeFor(m_fileNumber);
    m_cleanTimeCount = 0;
    // A refused start undoes the running state, so isRunning() and FileNumber() read idle again.
    if (!m_removal->start(request)) {
        m_running = false;
        m_removalRunning = false;
        m_fileNumber = 0;
        return false;
    }
    // The bar is reset to 0 before fixStarted, so a new fix never starts from the last run's 100.
    setProgress(0);
    Q_EMIT fixStarted(m_totalTime);
    // Only when the timer is enabled; tests drive the ticks by hand.
    if (m_timerEnabled)
        m_timer.start();
    return true;
}

void PRCleanFix::cleanFilesTimer_hander()
{
    // Ticks that come before the start or after the end change nothing.
    if (!m_running || !m_removalRunning)
        return;
    ++m_cleanTimeCount;
    setProgress(progressAt(m_cleanTimeCount, m_totalTime));
}

void PRCleanFix::setProgress(int percent)
{
    m_progress = percent;
    NotificationCenter::defaultCenter().post(QStringLiteral("CleanFileProgressInfo"), QVariant(percent));
}

void PRCleanFix::removalEnded(const PRCleanRemovalReport &report)
{
    // A report of another scope, or one arriving while no fix runs, belongs to someone else.
    if (!m_running || report.scope != PRCleanRemovalRequest::Scope::Fix)
        return;
    m_timer.stop();
    m_removalRunning = false;
    m_running = false;

    PRCleanFixResult result;
    // Complete only when the removal reached every file and the phone refused none.
    result.complete = report.complete() && report.refused == 0;
    result.files = quint64(report.removedFiles);
    result.bytes = report.removedBytes;
    result.text = result.complete ? fixResultText(result.files, result.bytes) : partialResultText(report);
    result.report = report;
    setProgress(100);
    // Reset so that FileNumber() reads 0 once idle.
    m_cleanTimeCount = 0;
    m_fileNumber = 0;
    Q_EMIT fixEnded(result);
}
