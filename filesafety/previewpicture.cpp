/*
 * Decodes pictures at a bounded size for previews and thumbnails. readPreviewPicture reads a
 * capped regular file, decodePreviewPicture wraps bytes in a read-only buffer, and both end in
 * decodePicture. decodePicture sends HEIF to the HEIF reader and every other format to
 * QImageReader, with an allocation limit and a scaled read. resizeTo and thumbnailImage work on
 * images that are already decoded.
 */
#include "filesafety/previewpicture.h"

#include "filesafety/prheifimage.h"
#include "platform/regularfile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <optional>

namespace {

// Bigger pictures than this are refused rather than decoded, in megabytes.
constexpr int kPictureAllocationLimit = 128;

} // namespace

QImage resizeTo(const QImage &image, const QSize &size)
{
    // Filled white first, so transparent or uncovered parts come out white; image is stretched to
    // size and its aspect is not kept.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return out;
}

QImage thumbnailImage(const QImage &image, const QSize &size)
{
    if (image.isNull()) {
        qInfo("Invalid Image");
        return {};
    }
    // IgnoreAspectRatio makes the copy exactly size, stretched when the shapes differ.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage decodePicture(QIODevice *device, const QSize &box)
{
    if (!device || box.isEmpty())
        return {};
    QImage image;
    // Phone cameras write HEIC, which Qt's own readers do not know.
    if (PRHeifImage::isHeif(device->peek(64))) {
        // The HEIF reader gets the longer side of box as its bound.
        image = PRHeifImage::read(device, qMax(box.width(), box.height()));
    } else {
        QImageReader reader(device);
        reader.setDecideFormatFromContent(true);
        reader.setAllocationLimit(kPictureAllocationLimit);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Decoders that can scale (JPEG) then never hold the whole picture.
        if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        image = reader.read();
    }
    if (image.isNull() || image.size().isEmpty())
        return {};
    // Readers that ignored the scaled size, and HEIF pictures bounded only by box's longer side,
    // are brought down to box here; a picture already inside box is never enlarged.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodePreviewPicture(const QByteArray &data, const QSize &box)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decodePicture(&buffer, box);
}

QImage readPreviewPicture(const QString &path, const QSize &box)
{
    if (path.isEmpty())
        return {};
    // A file that is not regular, or is over the limit, yields no bytes and so a null image.
    const std::optional<QByteArray> bytes = RegularFile::read(path, kPreviewPictureFileLimit);
    return bytes ? decodePreviewPicture(*bytes, box) : QImage();
}
