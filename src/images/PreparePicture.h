#pragma once
// Preparing a picture for an entry: a copy small enough for the page, turned upright, with
// no metadata (no EXIF, no GPS position), and a thumbnail, written beside the other pictures
// under names that never replace a file.

#include <string>

#include "settings/Settings.h"

namespace Sumirel {

struct PreparedPicture {
    std::string Picture;    // the copy, full path (Shift-JIS)
    std::string Thumbnail;  // the thumbnail, full path
    int ThumbWidth = 0;
    int ThumbHeight = 0;
};

// Larger pictures are refused before they are decoded (judged from their header).
inline constexpr long long kMaxPicturePixels = 100'000'000;

// Prepares `source` (a file name as the settings hold them) into `folder` (made when
// missing), as "<stem>-<n>.<ext>" and "<stem>-<n>-s.<ext>" with the smallest number n that
// no file of the folder uses yet. JPEG and PNG stay JPEG and PNG (transparency kept); WebP
// and HEIC, where an installed image plug-in reads them, become JPEG; a still GIF becomes
// PNG; an animated GIF is copied unchanged (its thumbnail is its first picture, as PNG).
// A file that is no picture, of another format, or larger than kMaxPicturePixels throws
// PlatformError naming it, before anything is written; a file that cannot be written
// throws FileError and leaves nothing half written.
PreparedPicture PreparePicture(const std::string& source, const std::string& folder,
                               const std::string& stem, const ImageSetting& limits);

}  // namespace Sumirel
