#include "images/PreparePicture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "images/ImageMessages.h"
#include "images/NewFile.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace Sumirel {

namespace {

// What becomes of a picture of each format the readers name.
enum class Output { Jpeg, Png, CopyAnimation };

[[noreturn]] void Refuse(const std::string& source, const char* why) {
    throw PlatformError(source + why);
}

QString NativeName(const std::string& fileName) {
    return QString::fromStdString(NativePath(fileName).string());
}

// A reader that judges the format by the content, not the name, and turns the picture as
// its orientation tag says. The allocation limit stops a header that lies about its size.
void SetUpReader(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
}

int PositiveOr(std::int32_t value, int fallback) {
    return value > 0 ? value : fallback;
}

// The largest size of the picture's proportions inside the box, never larger than it was.
QSize FitInto(QSize size, int maxWidth, int maxHeight) {
    if (size.width() <= maxWidth && size.height() <= maxHeight) {
        return size;
    }
    QSize fitted = size.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

// A picture holding only its pixels, in sRGB: no text chunks or comments of the original
// travel on, and a colour profile is turned into the colours themselves. An opaque one (for
// JPEG) is put on white where the original was transparent.
QImage PixelsOnly(const QImage& image, bool opaque) {
    QImage converted = image;
    if (converted.colorSpace().isValid() && converted.colorSpace() != QColorSpace::SRgb) {
        converted.convertToColorSpace(QColorSpace::SRgb);
    }
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    QImage clean(converted.size(), format);
    clean.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&clean);
    painter.drawImage(0, 0, converted);
    painter.end();
    return clean;
}

QByteArray Encoded(const QImage& image, Output output, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, output == Output::Jpeg ? "jpeg" : "png");
    if (output == Output::Jpeg) {
        writer.setQuality(std::clamp(quality, 1, 100));
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(image)) {
        throw PlatformError(writer.errorString().toStdString());
    }
    return bytes;
}

const char* Extension(Output output, const QString& format) {
    if (output == Output::CopyAnimation) {
        return format == "gif" ? ".gif" : ".png";
    }
    return output == Output::Jpeg ? ".jpg" : ".png";
}

// The file names of the folder that begin with "<stem>-", for choosing a free number.
bool NumberUsed(const std::filesystem::path& folder, const std::string& stem, int number) {
    const std::string prefix = stem + "-" + std::to_string(number);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() &&
            (name[prefix.size()] == '.' || name.compare(prefix.size(), 2, "-s") == 0)) {
            return true;
        }
    }
    return false;
}

}  // namespace

PreparedPicture PreparePicture(const std::string& source, const std::string& folder,
                               const std::string& stem, const ImageSetting& limits) {
    QFile file(NativeName(source));
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(FileError::Operation::Read, source, file.errorString().toStdString());
    }
    // The header is read first: its size decides whether the picture is decoded at all.
    QImageReader reader(&file);
    SetUpReader(reader);
    if (!reader.canRead()) {
        Refuse(source, ImageMessages::kNotPicture);
    }
    const QString format = QString::fromLatin1(reader.format()).toLower();
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        Refuse(source, ImageMessages::kNotPicture);
    }
    if (static_cast<long long>(stored.width()) * stored.height() > kMaxPicturePixels) {
        Refuse(source, ImageMessages::kTooLarge);
    }

    Output output;
    if (format == "jpeg" || format == "jpg" || format == "webp" || format == "heif" ||
        format == "heic" || format == "avif") {
        output = Output::Jpeg;
    } else if (format == "png") {
        output = Output::Png;
    } else if (format == "gif") {
        output = reader.imageCount() > 1 ? Output::CopyAnimation : Output::Png;
    } else {
        Refuse(source, ImageMessages::kUnknownFormat);
    }

    // Upright size first (a quarter turn swaps the sides), then the size to decode to in the
    // stored orientation, so that a JPEG decoder can shrink while decoding.
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = quarterTurn ? stored.transposed() : stored;
    const QSize copySize =
        FitInto(upright, PositiveOr(limits.MaxWidth, 1200), PositiveOr(limits.MaxHeight, 1200));
    QImage image;
    if (output != Output::CopyAnimation) {
        if (copySize != upright) {
            reader.setScaledSize(quarterTurn ? copySize.transposed() : copySize);
        }
        reader.setQuality(90);
        if (!reader.read(&image)) {
            Refuse(source, ImageMessages::kNotPicture);
        }
    } else if (!reader.read(&image)) {
        Refuse(source, ImageMessages::kNotPicture);
    }
    const bool opaque = output == Output::Jpeg || !image.hasAlphaChannel();
    const QImage copy = PixelsOnly(image, opaque);
    const int thumbWidth = std::min(PositiveOr(limits.ThumbWidth, 320), copy.width());
    const QImage thumb = thumbWidth == copy.width()
                             ? copy
                             : copy.scaledToWidth(thumbWidth, Qt::SmoothTransformation);

    QByteArray copyBytes;
    if (output == Output::CopyAnimation) {
        file.seek(0);
        copyBytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            throw FileError(FileError::Operation::Read, source, file.errorString().toStdString());
        }
    } else {
        copyBytes = Encoded(copy, output, limits.Quality);
    }
    const Output thumbOutput = output == Output::CopyAnimation ? Output::Png : output;
    const QByteArray thumbBytes = Encoded(thumb, thumbOutput, limits.Quality);

    MakeFolders(folder);
    const std::filesystem::path where = NativePath(folder);
    for (int number = 1;; ++number) {
        if (NumberUsed(where, stem, number)) {
            continue;
        }
        const std::string base = folder + "/" + stem + "-" + std::to_string(number);
        PreparedPicture prepared{base + Extension(output, format),
                                 base + "-s" + Extension(thumbOutput, format), thumb.width(),
                                 thumb.height()};
        if (!WriteNewFileAtomic(prepared.Picture,
                                std::string_view(copyBytes.constData(), copyBytes.size()))) {
            continue;
        }
        try {
            if (WriteNewFileAtomic(prepared.Thumbnail,
                                   std::string_view(thumbBytes.constData(), thumbBytes.size()))) {
                return prepared;
            }
        } catch (...) {
            std::filesystem::remove(NativePath(prepared.Picture));
            throw;
        }
        // Another writer took the thumbnail's name meanwhile: both move to the next number.
        std::filesystem::remove(NativePath(prepared.Picture));
    }
}

}  // namespace Sumirel
