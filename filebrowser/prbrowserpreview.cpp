/*
 * Chooses how a browser row is previewed from its file type and decodes pictures for it.
 * kindOfType compares the lowercased extension with fixed lists, decodePicture returns a null
 * image unless maxPixels is positive, and iconNameForFile asks the MIME database by extension
 * only.
 */
#include "filebrowser/prbrowserpreview.h"

#include "filesafety/previewpicture.h"

#include <QFile>
#include <QMimeDatabase>

namespace PRBrowserPreview {

Kind kindOfType(const QString &fileType)
{
    const QString type = fileType.toLower();
    if (type == u"jpg" || type == u"png" || type == u"jpeg" || type == u"gif" || type == u"heic" || type == u"heif")
        return Kind::Picture;
    if (type == u"mp3" || type == u"mp4" || type == u"mov")
        return Kind::Movie;
    return Kind::Other;
}

QImage decodePicture(const QString &path, int maxPixels)
{
    return maxPixels > 0 ? readPreviewPicture(path, QSize(maxPixels, maxPixels)) : QImage();
}

QString iconNameForFile(const QString &fileName)
{
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.iconName();
}

} // namespace PRBrowserPreview
