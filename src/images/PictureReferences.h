#pragma once
// Which pictures the pages use: what the upload sends besides the pages.

#include <string>
#include <vector>

namespace Sumirel {

struct PictureReference {
    std::string LocalFile;  // full path (Shift-JIS, as the settings' names)
    std::string SiteName;   // relative to the site's folder, with /: "images/20241213-1.jpg"
};

// The files inside `pictureFolder` that the pages link or show (href and src attributes,
// relative addresses only, resolved from each page's own folder), each once, sorted by
// SiteName. Addresses that lead outside the folder, and files that do not exist, are left
// out; `siteFolder` (the diary page's folder) is what SiteName is relative to. A page that
// cannot be read throws FileError.
std::vector<PictureReference> ReferencedPictures(const std::vector<std::string>& pages,
                                                 const std::string& pictureFolder,
                                                 const std::string& siteFolder);

}  // namespace Sumirel
