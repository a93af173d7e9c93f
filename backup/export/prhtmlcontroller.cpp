/*
 * Builds one HTML page for a message conversation in a member buffer and writes it as UTF-16LE
 * with a byte-order mark. initMessageHtmlHeader starts the buffer with the escaped title and an
 * inline style sheet. addHtmlContent appends the rows that headRow, messageRow and endRow return,
 * and finishPage adds the closing tags once. Text taken from messages passes through escaped
 * before it enters the markup. For exported attachments, a folder name is derived from the page
 * path and created fresh, a picture's suffix is chosen from its content, and rows link to the copy
 * by a percent-encoded path relative to the page's folder.
 */
#include "backup/export/prhtmlcontroller.h"

#include "backup/nodes/prmessagenode.h"
#include "filesafety/exportpaths.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>
#include <QStringEncoder>

namespace {

// A chat bubble: its colour, the gradient it fades to, and where it sits.
QString bubble(const char *selector, const char *from, const char *to, const char *extra)
{
    // %1 is the class, %2 the top colour (used both as plain background and as gradient start), %3
    // the gradient end, and %4 extra rules placed before the padding. An empty extra leaves the
    // bubble at the left, while "left:170px;" shifts it right. The multi-argument arg replaces all
    // four in one pass, so the "100%" in the gradient is left alone.
    return QStringLiteral(".%1{background:%2;word-break:break-all;width:200px;position:relative;%4padding:10px;"
                          "margin:1em 0 3em;"
                          "background:-webkit-gradient(linear, 0 0, 0 100%, from(%2), to(%3));"
                          "background:-moz-linear-gradient(%2, %3);background:-o-linear-gradient(%2, %3);"
                          "background:linear-gradient(%2, %3);"
                          "-webkit-border-radius:10px;-moz-border-radius:10px;border-radius:10px;}\n")
        .arg(QLatin1String(selector), QLatin1String(from), QLatin1String(to), QLatin1String(extra));
}

// Its tail below, on the side the bubble is on.
QString tail(const char *selector, const char *side, const char *colour)
{
    // A 15px downward triangle set 30px in from the given side. Its colour is the bubble's
    // gradient end, so it continues the bubble's lower edge.
    return QStringLiteral(".%1:after{content:'';position:absolute;bottom:-15px;%2:30px;border-width:15px 15px 0;"
                          "border-style:solid;border-color:%3 transparent;display:block;width:0;}\n")
        .arg(QLatin1String(selector), QLatin1String(side), QLatin1String(colour));
}

} // namespace

bool PRHtmlController::isFromMe(const PRMessageNode &message)
{
    // Any type other than exactly "Received" counts as the owner's, including an empty one.
    return message.messageType() != QLatin1String("Received");
}

QString PRHtmlController::nameLine(const PRMessageNode &message)
{
    // A message carries the conversation's contact whichever way it went, so
    // the direction alone tells the owner's messages; the others name the
    // contact, or the address when the address book has no name for it.
    QString sender = QStringLiteral("Me");
    // A name that is blank after trimming gives way to the address. For example, a name of "  "
    // with phone "555" shows "555".
    if (!isFromMe(message))
        sender = escaped(message.messageName().trimmed().isEmpty() ? message.messagePhone() : message.messageName());
    return QLatin1String("<p class='name'>Name: ") + sender + QLatin1String(" &nbsp;&nbsp; Date: ")
        + escaped(message.messageDate()) + QLatin1String(" <p>");
}

QString PRHtmlController::styleSheet()
{
    QString css;
    css += QLatin1String("body{padding:0;margin:0;font:1em/1.4 Helvetica, Cambria, Georgia, sans-serif;color:#333;"
                         "font-size:12px;background:#fff;}\n");
    css += QLatin1String(".date{text-align:center;}\n");
    css += QLatin1String("#container{width:500px;padding:0 0 50px;margin:0 auto;}\n");
    css += QLatin1String("h1{font-size:18px;text-align:center;font-weight:bold;}\n");
    css += QLatin1String("h3{font-size:14px;font-weight:bold;font-style:normal;text-align:left;color:#272727;}\n");
    // messageRow uses the grey left-hand class for received text and the green right-hand class
    // for the owner's text.
    css += QLatin1Char('\t') + bubble("triangle-isosceles", "#f3f3f3", "#dedede", "");
    css += tail("triangle-isosceles", "left", "#dedede");
    css += QLatin1String("\t.content{width:400px;position:relative;z-index:1;}\n");
    css += QLatin1Char('\t') + bubble("triangle-isosceles2", "#addc53", "#8eca35", "left:170px;");
    css += tail("triangle-isosceles2", "right", "#8eca35");
    css += QLatin1Char('\t') + bubble("triangle-isosceles3", "#a0cff8", "#87bfef", "left:170px;");
    css += tail("triangle-isosceles3", "right", "#87bfef");
    css += QLatin1String("\thr{height:1px;border:0;border-bottom:1px dotted #cccccc;margin:0;}\n");
    css += QLatin1String(".imgdic{left:170px;position:relative;}\n");
    return css;
}

QString PRHtmlController::footer()
{
    return QStringLiteral("</div></div></body></html>");
}

// Replaces the five characters that end or open markup in text and in single- or double-quoted
// attributes. Everything else is copied one QChar at a time. For example, "a<b & 'c'" becomes
// "a&lt;b &amp; &#39;c&#39;".
QString PRHtmlController::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

void PRHtmlController::initMessageHtmlHeader(const QString &title)
{
    const QString safeTitle = escaped(title);
    // Replaces any earlier content. Clearing m_ended lets a page begun again receive its footer.
    m_strHtmlContent = QLatin1String("<!DOCTYPE html><html lang='en'><head><meta charset='utf-8'><title>") + safeTitle
        + QLatin1String("</title><style>") + styleSheet() + QLatin1String("</style></head><body><h1>") + safeTitle
        + QLatin1String("</h1><div id='container'><div class='content'>");
    m_ended = false;
}

void PRHtmlController::addHtmlContent(const QString &html)
{
    m_strHtmlContent += html;
}

QByteArray PRHtmlController::pageBytes(const QString &html)
{
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    // FF FE is the UTF-16LE byte-order mark, so readers can tell the encoding without the meta
    // tag.
    return QByteArray("\xff\xfe", 2) + QByteArray(toUtf16(html));
}

QByteArray PRHtmlController::finishPage()
{
    // Written twice (a failed write tried again), the page still ends once.
    if (!m_ended) {
        m_strHtmlContent += footer();
        m_ended = true;
    }
    // Each call re-encodes the whole buffer, so later appends after the footer would still be
    // written.
    return pageBytes(m_strHtmlContent);
}

QString PRHtmlController::pagePath(const QString &filePath)
{
    QString target = filePath;
    // exists() follows links, so a dangling link is caught by isSymLink(). Every ".html" in the
    // file name alone is replaced. For example, "/out/a.html/chat.html" becomes
    // "/out/a.html/chat_.html", and "x.html.html" becomes "x_.html_.html".
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // Only the file's own name: a folder called "x.html" on the way stays as it is.
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        target = target.left(slash + 1) + target.mid(slash + 1).replace(QLatin1String(".html"), QLatin1String("_.html"));
    }
    return PRExportPaths::uniquePath(target);
}

QString PRHtmlController::writeHtmlInPath(const QString &filePath)
{
    const QByteArray bytes = finishPage();
    return PRExportPaths::writeNewFile(pagePath(filePath), bytes);
}

const QString &PRHtmlController::strHtmlContent() const
{
    return m_strHtmlContent;
}

QString PRHtmlController::headRow(const PRMessageTreeNode &conversation)
{
    return QLatin1String("<p><h3>Name: ") + escaped(conversation.messageTreeNodeName())
        + QLatin1String(" &nbsp;&nbsp;Phone: ") + escaped(conversation.messageTreeNodeAdress()) + QLatin1Char(' ');
}

QString PRHtmlController::messageRow(const PRMessageNode &message)
{
    QString row = nameLine(message);
    if (message.isHasAttach()) {
        // Here the raw attachment path is escaped but not percent-encoded. The imgdic class shifts
        // the owner's pictures right.
        row += isFromMe(message) ? QLatin1String("<p class='imgdic'><img src='") : QLatin1String("<p><img src='");
        row += escaped(message.attachmentPath()) + QLatin1String("'/></p>");
    } else {
        row += isFromMe(message) ? QLatin1String("<p class='triangle-isosceles2'> ")
                                 : QLatin1String("<p class='triangle-isosceles'> ");
        row += escaped(message.messageContent()) + QLatin1String(" </p>");
    }
    return row;
}

QString PRHtmlController::relativeUrl(const QString &copyPath)
{
    QStringList pieces;
    // Each segment is encoded separately so slashes stay separators. For example, "a b/c#d.jpg"
    // becomes "a%20b/c%23d.jpg", which is then escaped for the single-quoted attribute.
    for (const QString &piece : copyPath.split(QLatin1Char('/')))
        pieces.append(QString::fromLatin1(QUrl::toPercentEncoding(piece)));
    return escaped(pieces.join(QLatin1Char('/')));
}

QString PRHtmlController::messageRow(const PRMessageNode &message, const QString &copyPath, bool isPicture)
{
    if (!message.isHasAttach())
        return messageRow(message);
    QString row = nameLine(message);
    row += isFromMe(message) ? QLatin1String("<p class='imgdic'>") : QLatin1String("<p>");
    // An empty path gives a placeholder. A non-picture becomes a link whose text is the escaped
    // last path segment.
    if (copyPath.isEmpty())
        row += QLatin1String("[attachment not exported]");
    else if (isPicture)
        row += QLatin1String("<img src='") + relativeUrl(copyPath) + QLatin1String("'/>");
    else
        row += QLatin1String("<a href='") + relativeUrl(copyPath) + QLatin1String("'>")
            + escaped(copyPath.section(QLatin1Char('/'), -1)) + QLatin1String("</a>");
    return row + QLatin1String("</p>");
}

QString PRHtmlController::endRow()
{
    return QStringLiteral("<hr/>");
}

QString PRHtmlController::attachmentFolderFor(const QString &pagePath)
{
    QString wanted = pagePath;
    // "chat.html" gives "chat_files", while "chat.htm" gives "chat.htm_files".
    if (wanted.endsWith(QLatin1String(".html")))
        wanted.chop(5);
    return wanted + QStringLiteral("_files");
}

QString PRHtmlController::makeAttachmentFolder(const QString &wanted)
{
    // mkdir, not mkpath: a folder made meanwhile by someone else is passed over, never shared.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // At most 64 tries, each with a fresh candidate. mkdir fails when the folder exists, so
        // success means this call made it. A failure with nothing at the candidate (no parent, no
        // permission) will not change on retry, so the loop stops and the empty string is
        // returned.
        const QString candidate = PRExportPaths::uniquePath(wanted);
        if (QDir().mkdir(candidate))
            return candidate;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            break;
    }
    return {};
}

QString PRHtmlController::pictureSuffix(const QString &source)
{
    static const char *const known[] = {"image/jpeg", "image/png", "image/gif", "image/heif",
                                        "image/webp", "image/tiff", "image/bmp"};
    // Only the first 4096 bytes are read, and the type is judged from content, not the name. Types
    // outside the seven listed, or listed ones without a preferred suffix, give ".jpg".
    const QMimeType type = QMimeDatabase().mimeTypeForData(RegularFile::readPrefix(source, 4096));
    for (const char *name : known)
        if (type.name() == QLatin1String(name) && !type.preferredSuffix().isEmpty())
            return QLatin1Char('.') + type.preferredSuffix();
    return QStringLiteral(".jpg");
}

QString PRHtmlController::exportedMessageRow(const PRMessageNode &message, const QString &pageFolder,
                                             const QString &copiedPath)
{
    // The link is relative to the page's folder so it resolves from the written page. An empty
    // copy path stays empty and yields the placeholder. Only attachType exactly "Image" is shown
    // as a picture.
    const QString relative = copiedPath.isEmpty() ? QString() : QDir(pageFolder).relativeFilePath(copiedPath);
    return messageRow(message, relative, message.attachType() == QLatin1String("Image"));
}
