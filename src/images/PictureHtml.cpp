/*
 * Builds the HTML that wraps a thumbnail in a link to its picture, with both paths made relative
 * to the page's folder and percent-encoded.
 */
#include "images/PictureHtml.h"

#include <cstdio>
#include <filesystem>

#include "platform/FileIO.h"

namespace Sumirel {

namespace {

std::string PercentEncoded(const std::string& bytes) {
    std::string encoded;
    for (const unsigned char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

}  // namespace

std::string RelativeLink(const std::string& file, const std::string& folder) {
    // Both paths are normalised lexically only, without touching the disk; paths on different
    // roots give an empty relative path and so an empty link.
    const std::filesystem::path relative = NativePath(file).lexically_normal().lexically_relative(
        NativePath(folder).lexically_normal());
    return PercentEncoded(relative.generic_string());
}

std::string PictureHtml(const std::string& picture, const std::string& thumbnail, int thumbWidth,
                        int thumbHeight, const std::string& pageFolder) {
    return "<a href=\"" + RelativeLink(picture, pageFolder) + "\"><img src=\"" +
           RelativeLink(thumbnail, pageFolder) + "\" width=\"" + std::to_string(thumbWidth) +
           "\" height=\"" + std::to_string(thumbHeight) + "\" alt=\"\"></a>";
}

}  // namespace Sumirel
