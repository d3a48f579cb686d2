/*
 * Builds test picture files byte by byte. Little-endian TIFF helpers make an EXIF block, which is
 * spliced into a JPEG that Qt encodes. A one-pixel PNG from Qt gets its IHDR size rewritten, with
 * the CRC recomputed by zlib. PhotoLike draws a noisy gradient from a fixed-seed generator, so it
 * gives the same pixels for the same size. The GIF is fixed header and frame bytes plus LZW data
 * packed by hand.
 */
#include "support/PictureFiles.h"

#include <zlib.h>
#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cstdint>
#include <random>

namespace SumirelTest {

namespace {

// The low byte comes first, and only the low 16 bits count: 0x12345 gives 0x45, 0x23.
void Put16(QByteArray& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// The low half comes first, so 8 becomes 08 00 00 00.
void Put32(QByteArray& bytes, std::uint32_t value) {
    Put16(bytes, static_cast<int>(value & 0xFFFF));
    Put16(bytes, static_cast<int>(value >> 16));
}

// One IFD entry, little-endian: tag, type, count, value or offset.
void Entry(QByteArray& bytes, int tag, int type, std::uint32_t count, std::uint32_t value) {
    Put16(bytes, tag);
    Put16(bytes, type);
    Put32(bytes, count);
    Put32(bytes, value);
}

QByteArray Encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Reading through unsigned char keeps bytes of 0x80 and above from sign-extending into the higher
// bits.
std::uint32_t BigEndian32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

void SetBigEndian32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
}

}  // namespace

QByteArray JpegWithExif(const QImage& image, int orientation, bool gps, int quality) {
    // TIFF header, IFD0 at 8 (orientation, GPS pointer), the GPS IFD after it, then the
    // latitude's three rationals.
    QByteArray tiff("II\x2A\x00", 4);
    Put32(tiff, 8);
    const int ifd0Entries = gps ? 2 : 1;
    // Offsets count from the "II" header. With GPS there are two IFD0 entries: 8 + 2 + 24 + 4 = 38
    // for the GPS IFD, then 38 + 2 + 24 + 4 = 68 for the rationals. Without GPS neither offset is
    // written.
    const std::uint32_t gpsIfd = 8 + 2 + 12 * ifd0Entries + 4;
    const std::uint32_t rationals = gpsIfd + 2 + 12 * 2 + 4;
    Put16(tiff, ifd0Entries);
    // The SHORT value sits in the first two bytes of the 4-byte value field, which is where Put32
    // puts the low half.
    Entry(tiff, 0x0112, 3, 1, static_cast<std::uint32_t>(orientation));
    if (gps) {
        Entry(tiff, 0x8825, 4, 1, gpsIfd);
    }
    Put32(tiff, 0);
    if (gps) {
        Put16(tiff, 2);
        // An ASCII count of 2 ('N' and its NUL) fits within the 4-byte value field, so the
        // character is stored in place.
        Entry(tiff, 0x0001, 2, 2, 'N');  // GPSLatitudeRef "N"
        // Three RATIONALs take 24 bytes, more than the value field holds, so the field carries the
        // offset 68 instead.
        Entry(tiff, 0x0002, 5, 3, rationals);
        Put32(tiff, 0);
        // Degrees, minutes and seconds, each stored as the numerator over 1.
        for (std::uint32_t part : {35u, 41u, 22u}) {
            Put32(tiff, part);
            Put32(tiff, 1);
        }
    }
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The APP1 length is big-endian and counts its own two bytes but not the FF E1 marker.
    const int length = static_cast<int>(payload.size()) + 2;
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    app1 += payload;

    QByteArray jpeg = Encoded(image, "jpeg", quality);
    return jpeg.left(2) + app1 + jpeg.mid(2);  // right after the start-of-image marker
}

QByteArray PngDeclaring(int width, int height) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    QByteArray png = Encoded(pixel, "png", 100);
    // The signature (8 bytes), then IHDR: length, "IHDR", width, height, ..., CRC.
    char* ihdr = png.data() + 8;
    SetBigEndian32(ihdr + 8, static_cast<std::uint32_t>(width));
    SetBigEndian32(ihdr + 12, static_cast<std::uint32_t>(height));
    const std::uint32_t length = BigEndian32(ihdr);
    // The CRC covers the type and the data (length + 4 bytes from +4) and sits right after the
    // data; for IHDR's 13 data bytes that is +21, or file offset 29.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr + 4), length + 4);
    SetBigEndian32(ihdr + 8 + length, static_cast<std::uint32_t>(crc));
    return png;
}

QImage PhotoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // For 100 by 100 this is x < 10 and y < 10; a side under 10 gives no red corner.
            if (x < width / 10 && y < height / 10) {
                line[x] = qRgb(230, 20, 20);
                continue;
            }
            const int n = noise(random);
            // The channel ramps use integer division: red runs 40 to 99 across, green 90 to 169
            // down, and blue 200 to 141 across, each shifted by noise of ±12 and clamped to 0–255.
            line[x] = qRgb(std::clamp(40 + 60 * x / width + n, 0, 255),
                           std::clamp(90 + 80 * y / height + n, 0, 255),
                           std::clamp(200 - 60 * x / width + n, 0, 255));
        }
    }
    return image;
}

// LZW data of a 4x4 frame of one colour, with a clear code before every two pixels so that
// every code keeps 3 bits: clear (4), the colour, the colour ... end (5), packed from the
// lowest bit up.
static QByteArray FrameData(int colour) {
    QByteArray bytes;
    unsigned bits = 0;
    int count = 0;
    // Each 3-bit code is ORed in above the pending bits, and whole bytes leave from the low end.
    auto put = [&](unsigned code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            bytes += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    // Eight groups of clear plus two pixels make 16 pixels and 72 bits; the end code brings the
    // total to 75 bits, which is 10 bytes.
    for (int pair = 0; pair < 8; ++pair) {
        put(4);
        put(static_cast<unsigned>(colour));
        put(static_cast<unsigned>(colour));
    }
    put(5);
    // The last partial byte holds the end code's remaining bits, padded with zeros.
    if (count > 0) {
        bytes += static_cast<char>(bits & 0xFF);
    }
    QByteArray block;
    // There is a single data sub-block whose length byte is 10 here, within the 255 limit,
    // followed by the zero-length terminator.
    block += static_cast<char>(2);  // the minimum code size
    block += static_cast<char>(bytes.size());
    block += bytes;
    block += '\0';
    return block;
}

QByteArray AnimatedGif() {
    static const unsigned char head[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  4,    0,    4,    0,
        0x80, 0,    0,    0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,  // red, blue
        0x21, 0xFF, 0x0B, 'N',  'E',  'T',  'S',  'C',  'A',  'P',
        'E',  '2',  '.',  '0',  3,    1,    0,    0,    0};
    static const unsigned char frame[] = {0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C,
                                          0,    0,    0, 0, 4,  0, 4, 0, 0};
    QByteArray gif(reinterpret_cast<const char*>(head), sizeof head);
    // Each frame copies the same fixed frame bytes and then its LZW block for colour index 0 or 1;
    // ';' is the GIF trailer.
    for (int colour : {0, 1}) {
        gif += QByteArray(reinterpret_cast<const char*>(frame), sizeof frame);
        gif += FrameData(colour);
    }
    gif += ';';
    return gif;
}

}  // namespace SumirelTest
