/*
 * Tests PreparePicture, which reads a source picture and writes a picture and a thumbnail into a
 * folder, named from a stem and a running number. Each test writes the source bytes into a TempDir
 * through Source and calls Prepare with the fixture's folder and default ImageSetting limits. It
 * then reads the results back with a reader that does not apply EXIF orientation, so the stored
 * pixels and size are what get checked. The cases cover shrinking, turning upright and dropping
 * metadata, PNG transparency, refused inputs that leave the folder empty, numbering that skips
 * taken names, a GIF copied byte for byte, and WebP written as JPEG.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <string>
#include <vector>

#include "images/ImageMessages.h"
#include "images/PreparePicture.h"
#include "platform/Errors.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using Sumirel::ImageSetting;
using Sumirel::PreparedPicture;
using Sumirel::PreparePicture;
using SumirelTest::ReadBytes;
using SumirelTest::TempDir;

// The markers of a JPEG's segments before its scan (0xE1 is APP1, where EXIF and XMP live).
std::vector<int> JpegMarkers(const std::string& jpeg) {
    std::vector<int> markers;
    // The walk starts at offset 2 to step over the start-of-image marker. Each segment is 0xFF, a
    // marker byte, then a big-endian two-byte length that counts itself but not the marker, so the
    // next segment starts at at + 2 + length. For example, a segment at 2 with length 0x0010 puts
    // the next one at 20. The walk stops at a byte that is not 0xFF, or when fewer than four bytes
    // remain.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == '\xFF';) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        markers.push_back(marker);
        // Entropy-coded data, not more segments, follows the start-of-scan marker, so the walk
        // records it and stops.
        if (marker == 0xDA) {
            break;
        }
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                   static_cast<unsigned char>(jpeg[at + 3]));
    }
    return markers;
}

QImage Read(const std::string& file, QSize* storedSize = nullptr) {
    QImageReader reader(QString::fromStdString(file));
    // Without this the reader would turn the image by its EXIF orientation, and the tests could
    // not tell whether the turn was written into the pixels.
    reader.setAutoTransform(false);
    // The size is taken from the header before read(), so it is the size as stored in the file.
    if (storedSize != nullptr) {
        *storedSize = reader.size();
    }
    return reader.read();
}

bool FolderIsEmpty(const std::string& folder) {
    std::error_code ec;
    // A folder that was never created counts as empty, and the error_code overloads keep a failed
    // check from throwing.
    return !std::filesystem::exists(folder, ec) || std::filesystem::is_empty(folder, ec);
}

class PreparePictureTest : public testing::Test {
protected:
    std::string Source(const std::string& name, const QByteArray& bytes) const {
        // Sources go to the root of the temp dir, not to the output folder, so a source never
        // makes that folder non-empty.
        return dir.Write(name, std::string_view(bytes.constData(), bytes.size()));
    }
    PreparedPicture Prepare(const std::string& source, const std::string& stem = "20241213") {
        return PreparePicture(source, folder, stem, limits);
    }

    TempDir dir;
    // The fixture does not create this folder, so PreparePicture has to create it before the tests
    // can read their outputs.
    std::string folder = dir.File("site/images");
    ImageSetting limits;
};

TEST_F(PreparePictureTest, PhonePhotoIsShrunkTurnedUprightAndLosesItsMetadata) {
    // Stored 4000x3000 and sideways (orientation 6: turn a quarter clockwise to view), with
    // the position of the user's home.
    const std::string source = Source(
        "DSC0001.JPG", SumirelTest::JpegWithExif(SumirelTest::PhotoLike(4000, 3000), 6, true));
    const PreparedPicture prepared = Prepare(source);
    EXPECT_EQ(prepared.Picture, folder + "/20241213-1.jpg");
    EXPECT_EQ(prepared.Thumbnail, folder + "/20241213-1-s.jpg");

    QSize stored;
    const QImage copy = Read(prepared.Picture, &stored);
    // Upright, the 4000x3000 photo is 3000x4000, and scaling by 0.3 gives 900x1200. So the turn
    // came before the shrink, and the file carries no orientation for a viewer to apply again.
    EXPECT_EQ(stored, QSize(900, 1200));
    // The red corner, top left as stored, is top right when upright.
    EXPECT_GT(qRed(copy.pixel(880, 20)), 180);
    EXPECT_LT(qRed(copy.pixel(20, 20)), 120);

    const std::string bytes = ReadBytes(prepared.Picture);
    for (const int marker : JpegMarkers(bytes)) {
        EXPECT_NE(marker, 0xE1) << "an APP1 segment (EXIF) is left";
    }
    // Searching the whole file for "Exif" also catches EXIF data held outside an APP1 segment.
    EXPECT_EQ(bytes.find("Exif"), std::string::npos);
    EXPECT_EQ(QImageReader(QString::fromStdString(prepared.Picture)).transformation(),
              QImageIOHandler::TransformationNone);

    const QImage thumb = Read(prepared.Thumbnail);
    // At 320 wide, 3:4 gives 320 * 4 / 3 = 426.67, rounded to 427.
    EXPECT_EQ(thumb.size(), QSize(320, 427));
    EXPECT_EQ(prepared.ThumbWidth, 320);
    EXPECT_EQ(prepared.ThumbHeight, 427);
    EXPECT_EQ(ReadBytes(prepared.Thumbnail).find("Exif"), std::string::npos);
}

TEST_F(PreparePictureTest, PngKeepsItsTransparencyAndSmallPicturesTheirSize) {
    // The left half stays fully transparent and the right half (x from 150) is opaque green, so
    // one sample from each half shows whether alpha survived.
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 200; ++y) {
        for (int x = 150; x < 300; ++x) {
            image.setPixel(x, y, qRgba(0, 200, 0, 255));
        }
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
    }
    const PreparedPicture prepared = Prepare(Source("cut-out.png", png));
    EXPECT_EQ(prepared.Picture, folder + "/20241213-1.png");
    EXPECT_EQ(prepared.Thumbnail, folder + "/20241213-1-s.png");
    // The thumbnail is checked too, so scaling down must also keep the alpha channel and the PNG
    // format.
    for (const std::string& file : {prepared.Picture, prepared.Thumbnail}) {
        const QImage copy = Read(file);
        ASSERT_TRUE(copy.hasAlphaChannel()) << file;
        EXPECT_EQ(qAlpha(copy.pixel(5, 5)), 0) << file;
        EXPECT_EQ(qAlpha(copy.pixel(copy.width() - 5, 5)), 255) << file;
    }
    EXPECT_EQ(Read(prepared.Picture).size(), QSize(300, 200));  // no larger than it was
}

TEST_F(PreparePictureTest, RefusedFilesNameTheFileAndWriteNothing) {
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        // An 8x8 BMP is a readable picture, so it is refused for its format, not for its content.
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "bmp");
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"notes.jpg", "these are my notes, not a photo\n", Sumirel::ImageMessages::kNotPicture},
        {"empty.png", "", Sumirel::ImageMessages::kNotPicture},
        // The body holds one pixel: only the header can have told the size.
        {"huge.png", SumirelTest::PngDeclaring(20000, 20000), Sumirel::ImageMessages::kTooLarge},
        {"scan.bmp", bmp, Sumirel::ImageMessages::kUnknownFormat},
    };
    for (const auto& c : cases) {
        const std::string source = Source(c.name, c.bytes);
        try {
            Prepare(source);
            ADD_FAILURE() << c.name << " was prepared";
        } catch (const Sumirel::PlatformError& error) {
            // The message is the source path with the reason appended directly, with no separator.
            EXPECT_EQ(std::string(error.what()), source + c.why);
        }
        // After every refusal the folder must be absent or empty, so no partial picture or
        // thumbnail is left behind.
        EXPECT_TRUE(FolderIsEmpty(folder)) << c.name;
    }
}

TEST_F(PreparePictureTest, NumbersNeverReplaceAFile) {
    const QByteArray jpeg = SumirelTest::JpegWithExif(SumirelTest::PhotoLike(64, 48), 1, false);
    const std::string source = Source("a.jpg", jpeg);
    // A picture the user put there by hand under the first name of the day.
    std::filesystem::create_directories(folder);
    // The hand-made file takes number 1, so the next prepare must choose 2 rather than overwrite
    // it.
    const std::string own = dir.Write("site/images/20241213-1.jpg", "mine");

    EXPECT_EQ(Prepare(source).Picture, folder + "/20241213-2.jpg");
    EXPECT_EQ(Prepare(source).Picture, folder + "/20241213-3.jpg");
    // A different stem starts its own numbering at 1.
    EXPECT_EQ(Prepare(source, "20241214").Picture, folder + "/20241214-1.jpg");
    // With this file, three pictures and three thumbnails make the seven entries counted below.
    EXPECT_EQ(ReadBytes(own), "mine");
    // Nothing but the pictures and their thumbnails: no temporary files are left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              7);
}

TEST_F(PreparePictureTest, AnimatedGifIsCopiedUnchanged) {
    const QByteArray gif = SumirelTest::AnimatedGif();
    // The probe confirms that Qt sees two frames, so the test really exercises an animated GIF. It
    // is written outside the output folder.
    ASSERT_EQ(QImageReader(Source("probe.gif", gif).c_str()).imageCount(), 2);
    const PreparedPicture prepared = Prepare(Source("wave.gif", gif));
    EXPECT_EQ(prepared.Picture, folder + "/20241213-1.gif");
    // Byte equality shows the animation was copied, not decoded and saved again.
    EXPECT_EQ(ReadBytes(prepared.Picture), gif.toStdString());
    // The thumbnail is a PNG even though the picture stays a GIF.
    EXPECT_EQ(prepared.Thumbnail, folder + "/20241213-1-s.png");
    EXPECT_EQ(Read(prepared.Thumbnail).size(), QSize(4, 4));
}

TEST_F(PreparePictureTest, WebPBecomesJpegWhereAPlugInReadsIt) {
    // Without a WebP reader the source could not even be encoded, so the test is skipped.
    if (!QImageReader::supportedImageFormats().contains("webp")) {
        GTEST_SKIP() << "no WebP image plug-in installed";
    }
    QByteArray webp;
    {
        QBuffer buffer(&webp);
        buffer.open(QIODevice::WriteOnly);
        SumirelTest::PhotoLike(2400, 600).save(&buffer, "webp");
    }
    const PreparedPicture prepared = Prepare(Source("shot.webp", webp));
    EXPECT_EQ(prepared.Picture, folder + "/20241213-1.jpg");
    QSize stored;
    Read(prepared.Picture, &stored);
    // 2400x600 halved gives 1200x300; as with the phone photo, the longer side ends at 1200.
    EXPECT_EQ(stored, QSize(1200, 300));
}

}  // namespace
