// Timed runs of the results page's heavy paths, measured here rather than
// bounded in the unit tests:
//
//   ostra-results-bench [--messages N] [--export-mb M]
//
// - a conversation of N messages (20,000 by default) opened in the
//   conversation preview, ten pages more appended, then scrolled through;
// - an export of 10,000 messages in 100 conversations with 64 movie
//   attachments of M MiB in all (256 by default; the report's run used
//   2048), the GUI thread's event loop watched by a 10 ms timer meanwhile.
//
// Prints each figure; exits non-zero when a run does not do its work.

#include "widgets/prconversationview.h"
#include "results/prexportrun.h"
#include "widgets/prchatview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Builds one message node with a fixed phone number and date. The type string, "Send" or
// "Received", chooses which side the bubble takes.
std::shared_ptr<PRMessageNode> textMessage(const QString &name, const QString &text, const QString &type)
{
    auto m = std::make_shared<PRMessageNode>();
    m->setMessageName(name);
    m->setMessagePhone(QStringLiteral("+1 555 0100"));
    m->setMessageDate(QStringLiteral("2013-05-02 10:15:00"));
    m->setMessageType(type);
    m->setMessageContent(text);
    return m;
}

// A received message from Anna with no text, flagged as carrying an attachment of the given kind
// whose file is at path.
std::shared_ptr<PRMessageNode> attachment(const QString &kind, const QString &path)
{
    auto m = textMessage(QStringLiteral("Anna"), QString(), QStringLiteral("Received"));
    m->setIsHasAttach(true);
    m->setAttachType(kind);
    m->setAttachmentPath(path);
    return m;
}

// Returns false only when the number of bubbles after paging differs from the number expected. The
// three times measured are only printed.
bool conversationRun(int count)
{
    auto node = std::make_shared<PRMessageTreeNode>();
    node->setMessageTreeNodeName(QStringLiteral("Ann Example"));
    const QString sentence = QStringLiteral("Are we still on for dinner tonight? I can bring dessert. ");
    // Each message repeats the sentence one to four times (i % 4) so the bubbles vary in height,
    // and every third message (i % 3 == 0) is a sent one.
    for (int i = 0; i < count; ++i)
        node->messages().append(textMessage(QStringLiteral("Ann"), sentence.repeated(1 + i % 4),
                                            i % 3 ? QStringLiteral("Received") : QStringLiteral("Send")));
    PRConversationView view;
    view.resize(425, 500);
    view.show();
    QElapsedTimer timer;
    timer.start();
    view.showConversation(node);
    // Runs the events that showing the conversation posted before the clock is read, so that their
    // work counts toward the open time.
    QCoreApplication::processEvents();
    const qint64 open = timer.restart();
    for (int i = 0; i < 10; ++i)
        view.ClickMoreBtn();
    QCoreApplication::processEvents();
    const qint64 more = timer.restart();
    // Steps down the document 400 pixels at a time, forcing a synchronous repaint at each
    // position. The height is read again on each pass, so growth during the scroll is followed.
    for (int y = 0; y < view.documentView()->height(); y += 400) {
        view.verticalScrollBar()->setValue(y);
        view.viewport()->repaint();
    }
    const qint64 scroll = timer.elapsed();
    const qsizetype bubbles = view.chatViews().size();
    std::printf("conversation of %d messages: open %lld ms, ten pages more %lld ms, scrolled through %lld bubbles "
                "in %lld ms\n",
                count, open, more, static_cast<long long>(bubbles), scroll);
    // The first page plus ten more pages gives eleven pages of bubbles at most. A shorter
    // conversation shows all of its messages.
    const qsizetype expected = std::min<qsizetype>(count, 11 * PRConversationView::kPreviewCount);
    if (bubbles != expected) {
        std::fprintf(stderr, "expected %lld bubbles, got %lld\n", static_cast<long long>(expected),
                     static_cast<long long>(bubbles));
        return false;
    }
    return true;
}

// Returns true without measuring when the disk is short of room. Returns false when a source
// cannot be made, the start is refused, no result arrives within ten minutes, or the copies fall
// short.
bool exportRun(qint64 totalMb)
{
    constexpr int kMessages = 10000;
    constexpr int kConversations = 100;
    constexpr int kMovies = 64;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostra-export-XXXXXX"));
    // Room for the sources and their copies, plus 64 MiB to spare. With the default 256 MiB, that
    // is 576 MiB.
    const qint64 need = totalMb * 1024 * 1024 * 2 + (64 << 20);
    if (QStorageInfo(dir.path()).bytesAvailable() < need) {
        std::printf("export: not enough room for %lld MiB twice, not measured\n", totalMb);
        return true;
    }

    // Sparse movie sources: the copies are written in full.
    const qint64 movieSize = totalMb * 1024 * 1024 / kMovies;
    QList<QString> movies;
    for (int i = 0; i < kMovies; ++i) {
        const QString path = dir.path() + QStringLiteral("/src/movie%1.mov").arg(i);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // Resizing past the four written bytes only extends the file, so sources cost little room,
        // while the exported copies are full size. At 256 MiB, each movie is 4 MiB.
        if (!f.open(QIODevice::WriteOnly) || f.write("moov") != 4 || !f.resize(movieSize))
            return false;
        movies << path;
    }
    const QString card = dir.path() + QStringLiteral("/src/card.vcf");
    {
        QFile f(card);
        if (!f.open(QIODevice::WriteOnly) || f.write("BEGIN:VCARD\nFN:A\nEND:VCARD\n") <= 0)
            return false;
    }

    PRExportRun::Job job;
    job.recoverPath = dir.path() + QStringLiteral("/Export");
    job.deviceName = QStringLiteral("Phone");
    int movieIndex = 0;
    for (int c = 0; c < kConversations; ++c) {
        QList<std::shared_ptr<PRMessageNode>> messages;
        for (int m = 0; m < kMessages / kConversations; ++m) {
            const int n = c * (kMessages / kConversations) + m;
            // A movie comes at every multiple of 10000 / 64 = 156, so n = 0, 156, ..., 9828 uses
            // all 64 movies. A contact card comes at n = 1, 501, ..., unless a movie takes that
            // slot first.
            if (n % (kMessages / kMovies) == 0 && movieIndex < kMovies)
                messages << attachment(QStringLiteral("Mov"), movies[movieIndex++]);
            else if (n % 500 == 1)
                messages << attachment(QStringLiteral("Contact"), card);
            else
                messages << textMessage(QStringLiteral("Person %1").arg(c),
                                        QStringLiteral("Message number %1 with some text").arg(n),
                                        QStringLiteral("Received"));
        }
        auto conversation = std::make_shared<PRMessageTreeNode>();
        conversation->setMessageTreeNodeName(QStringLiteral("Person %1").arg(c));
        conversation->setMessageTreeNodeAdress(QStringLiteral("+1 555 0100"));
        conversation->setMessageNodeArray(messages);
        job.conversations << conversation;
    }

    PRExportRun run;
    std::optional<PRExportRun::Result> result;
    // The finished signal fills result. Waiting on it below is how the end of the export is seen.
    QObject::connect(&run, &PRExportRun::finished, [&](const PRExportRun::Result &r) { result = r; });
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer watch;
    // Each tick stores the time since the previous tick. The largest value is the longest time the
    // event loop went without serving the timer.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    clock.start();
    sinceTick.start();
    watch.start(10);
    // Times only the start() call in nanoseconds, so the synchronous work done on the GUI thread
    // can be told apart from the export that follows.
    const qint64 startCall = clock.nsecsElapsed();
    if (!run.start(job))
        return false;
    const qint64 startNs = clock.nsecsElapsed() - startCall;
    // qWaitFor keeps serving events until the result arrives or ten minutes pass.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 600000))
        return false;
    const qint64 elapsed = clock.elapsed();
    watch.stop();

    qint64 copied = 0;
    // Sums only the exported files ending in .mov.mov inside Message, which are the movie copies
    // the final check compares against the sources.
    for (const QString &f : QDir(job.recoverPath + QStringLiteral("/Message")).entryList({QStringLiteral("*.mov.mov")}))
        copied += QFileInfo(job.recoverPath + QStringLiteral("/Message/") + f).size();
    // The rate uses whole MiB and whole milliseconds in integer arithmetic, and prints 0 when no
    // time elapsed.
    std::printf("export: %d messages in %d conversations, %d movies of %lld MiB in all: %lld ms (%lld MiB/s); "
                "start() on the GUI thread %lld us; GUI thread's longest gap %lld ms over %d ticks; %lld files "
                "written, %lld failures\n",
                kMessages, kConversations, kMovies, copied >> 20, elapsed,
                elapsed > 0 ? (copied >> 20) * 1000 / elapsed : 0, startNs / 1000, longestGap, ticks,
                static_cast<long long>(result->written), static_cast<long long>(result->failures.size()));
    return result->failures.isEmpty() && copied == movieSize * kMovies;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication exists, so the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("messages"), QStringLiteral("Messages in the conversation."), QStringLiteral("N"),
                      QStringLiteral("20000")});
    parser.addOption({QStringLiteral("export-mb"), QStringLiteral("MiB of movie attachments exported."),
                      QStringLiteral("M"), QStringLiteral("256")});
    parser.process(app);

    bool ok = conversationRun(parser.value(QStringLiteral("messages")).toInt());
    // exportRun is evaluated before ok, so the export is measured even when the conversation run
    // failed.
    ok = exportRun(parser.value(QStringLiteral("export-mb")).toLongLong()) && ok;
    return ok ? 0 : 1;
}
