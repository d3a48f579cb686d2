#pragma once
// The HTML that shows a prepared picture in an entry.

#include <string>

namespace Sumirel {

// A link to the picture around its thumbnail, with the thumbnail's width and height and an
// empty alt for the writer to fill: <a href="images/20241213-1.jpg"><img
// src="images/20241213-1-s.jpg" width="320" height="240" alt=""></a>. The paths are
// relative to `pageFolder`, so the page finds the pictures on the site as on the disk;
// characters other than letters, digits and -._~/ are percent-encoded (UTF-8), so the
// text is ASCII and fits a page of any encoding.
std::string PictureHtml(const std::string& picture, const std::string& thumbnail, int thumbWidth,
                        int thumbHeight, const std::string& pageFolder);

// The path of `file` relative to `folder`, with / between its parts.
std::string RelativeLink(const std::string& file, const std::string& folder);

}  // namespace Sumirel
