#pragma once
// Picture files as cameras and phones write them, made by the tests and the benchmark.

#include <QByteArray>
#include <QImage>

namespace SumirelTest {

// A JPEG of `image` with an EXIF block holding the orientation tag and, when `gps` is set, a
// GPS position (35°41'22" N), as a phone stores a photo taken sideways.
QByteArray JpegWithExif(const QImage& image, int orientation, bool gps, int quality = 90);

// A valid PNG of one pixel whose header declares `width` by `height`.
QByteArray PngDeclaring(int width, int height);

// A photo-like picture of the size: smooth colours with some noise, so that it compresses as a
// photo does rather than as a flat area. Its top left corner (a tenth of each side) is red.
QImage PhotoLike(int width, int height);

// An animated GIF of two 4x4 frames.
QByteArray AnimatedGif();

}  // namespace SumirelTest
