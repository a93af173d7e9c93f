/*
 * Builds the bytes of sample images, media, property-list and database files in memory for content
 * producers. ISO media files are chained big-endian, size-prefixed boxes: an ftyp box of brands,
 * then filler boxes and an mdat of seeded payload. The AVI is little-endian RIFF chunks nested in
 * LIST chunks around one repeated JPEG frame. The images are a shaded gradient encoded through
 * QImage. The database is built by running the given statements on an in-memory SQLite connection
 * and then serialized. Every failure comes back as an empty QByteArray rather than an error.
 */
#include "tools/samplegen/samplefiles.h"

#include "tools/samplegen/contentproducer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <sqlite3.h>

#include <initializer_list>
#include <memory>

namespace samplegen::SampleFiles {

namespace {

// Appends v as four bytes, most significant first, as ISO box sizes and versions are stored; 0x10
// gives 00 00 00 10.
void putU32(QByteArray &out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
}

// The size counts the 8-byte header (4 for the size, 4 for the type), so an empty payload gives
// size 8; this holds only because every caller passes a four-character type.
QByteArray box(QByteArrayView type, const QByteArray &payload)
{
    QByteArray out;
    putU32(out, quint32(8 + payload.size()));
    out.append(type);
    out.append(payload);
    return out;
}

// The payload is the major brand, a 32-bit minor version, then the compatible brands back to back;
// each brand is a four-character literal, so no separators are needed.
QByteArray fileType(QByteArrayView major, quint32 minor, const QList<QByteArrayView> &compatible)
{
    QByteArray payload(major.data(), major.size());
    putU32(payload, minor);
    for (QByteArrayView brand : compatible)
        payload.append(brand);
    return box("ftyp", payload);
}

// Each word becomes four bytes, least significant first, as RIFF fields are stored.
QByteArray littleEndian(std::initializer_list<quint32> words)
{
    QByteArray bytes;
    for (quint32 word : words) {
        char c[4];
        qToLittleEndian(word, c);
        bytes.append(c, 4);
    }
    return bytes;
}

// The size field excludes the 8-byte header and the pad byte; odd data gets one zero byte so the
// next chunk starts on an even offset, e.g. 5 bytes of data give 4 + 4 + 5 + 1 = 14 bytes.
QByteArray riffChunk(const char *id, const QByteArray &data)
{
    return QByteArray(id, 4) + littleEndian({quint32(data.size())}) + data + QByteArray(data.size() % 2, '\0');
}

QImage gradient(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Darker towards the lower right, so the image is not one flat
            // colour an encoder could shrink to nothing.
            const int shade = 100 - 50 * (x + y) / (width + height);
            // For 100x100, pixel (50,50) gets shade 100 - 50 * 100 / 200 = 75, so a red channel of
            // 200 becomes 150; the top-left pixel keeps the full colour.
            line[x] = qRgb(colour.red() * shade / 100, colour.green() * shade / 100, colour.blue() * shade / 100);
        }
    }
    return image;
}

// Returns empty when the image is null or the format cannot be written; quality -1 leaves the
// format's default.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format, quality))
        return {};
    return bytes;
}

// Lets the unique_ptr in sqliteDatabase close the connection on each of its early returns.
struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

} // namespace

QByteArray jpeg(int width, int height, QColor colour)
{
    return encode(gradient(width, height, colour), "JPG", 85);
}

QByteArray png(int width, int height, QColor colour)
{
    return encode(gradient(width, height, colour), "PNG", -1);
}

QByteArray quickTimeMovie(int payloadBytes, quint64 seed)
{
    return fileType("qt  ", 0x20050300, {"qt  "}) + box("wide", {})
           + box("mdat", SampleRandom(seed).bytes(payloadBytes));
}

QByteArray mpeg4Video(int payloadBytes, quint64 seed)
{
    return fileType("isom", 0x200, {"isom", "iso2", "avc1", "mp41"}) + box("free", {})
           + box("mdat", SampleRandom(seed).bytes(payloadBytes));
}

QByteArray mpeg4Audio(int payloadBytes, quint64 seed)
{
    return fileType("M4A ", 0, {"M4A ", "mp42", "isom"}) + box("mdat", SampleRandom(seed).bytes(payloadBytes));
}

// Every frame is the same JPEG, so consecutive index offsets differ by one chunk size.
QByteArray motionJpegMovie(int width, int height, int frames)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter(&picture).fillRect(0, 0, width / 2, height / 2, Qt::blue);
    const QByteArray jpeg = encode(picture, "JPG", 95);
    // A failed encode or a frame count below one gives the empty result that means failure.
    if (jpeg.isEmpty() || frames < 1)
        return {};

    const auto w = quint32(width);
    const auto h = quint32(height);
    const auto n = quint32(frames);
    const auto list = [](const char *type, const QByteArray &data) { return riffChunk("LIST", type + data); };
    const QByteArray avih = littleEndian({40000, 0, 0, 0x10, n, 0, 1, 0, w, h, 0, 0, 0, 0});
    const QByteArray strh = "vidsMJPG" + littleEndian({0, 0, 0, 1, 25, 0, n, 0, 0xffffffff, 0, 0, w | h << 16});
    const QByteArray strf = littleEndian({40, w, h, 1 | 24 << 16}) + "MJPG" + littleEndian({w * h * 3, 0, 0, 0, 0});
    QByteArray movi("movi");
    QByteArray index;
    for (quint32 i = 0; i < n; ++i) {
        // The offset is taken before the frame is appended and counts from the "movi" tag, so the
        // first frame sits at 4 and the next at 4 + 8 + the JPEG size, padded to even.
        index += "00dc" + littleEndian({0x10, quint32(movi.size()), quint32(jpeg.size())});
        movi += riffChunk("00dc", jpeg);
    }
    const QByteArray header
        = list("hdrl", riffChunk("avih", avih) + list("strl", riffChunk("strh", strh) + riffChunk("strf", strf)));
    // The outer RIFF size covers "AVI ", the header list, the movi list and the index.
    return riffChunk("RIFF", "AVI " + header + riffChunk("LIST", movi) + riffChunk("idx1", index));
}

// The result is 10 + 417 × frameCount bytes, e.g. 3 frames give 1261; zero or a negative count
// gives the bare tag.
QByteArray mp3(int frameCount)
{
    // ID3v2.3 with an empty tag: the size is four 7-bit bytes.
    QByteArray out("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames.
    constexpr int kFrameBytes = 417;
    for (int i = 0; i < frameCount; ++i) {
        QByteArray frame(kFrameBytes, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        frame[3] = char(0x64);
        out.append(frame);
    }
    return out;
}

QByteArray plist(const QVariantMap &root, PropertyList::Format format)
{
    return PropertyList::toData(root, format);
}

QByteArray sqliteDatabase(const QStringList &statements)
{
    sqlite3 *raw = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so it is closed here, before the
    // guard that would own it exists.
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK) {
        sqlite3_close(raw);
        return {};
    }
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    for (const QString &statement : statements) {
        // Statements run in list order and the first one that fails abandons the whole database.
        if (sqlite3_exec(raw, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return {};
    }
    sqlite3_int64 size = 0;
    // The serialized copy belongs to SQLite's allocator, so it is copied into the QByteArray and
    // released with sqlite3_free.
    unsigned char *data = sqlite3_serialize(raw, "main", &size, 0);
    if (!data)
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    sqlite3_free(data);
    return bytes;
}

} // namespace samplegen::SampleFiles
