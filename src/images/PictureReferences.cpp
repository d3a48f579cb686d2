/*
 * Collects the pictures that pages link to. Each page's href and src values are found, and
 * relative ones are resolved against the page's folder after the query and fragment are dropped
 * and percent escapes decoded. Those that land on an existing regular file inside the picture
 * folder are kept. Results are keyed by the path relative to the site folder, so a picture linked
 * from several pages appears once; they come out sorted by that name, each with the first local
 * path found.
 */
#include "images/PictureReferences.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string_view>

#include "platform/FileIO.h"

namespace Sumirel {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a % followed by two hex digits is decoded: "a%20b" gives "a b", while a trailing
        // "%2" stays as it is.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// A relative address of the page: no scheme, no leading /, not only a fragment.
bool IsRelativeAddress(std::string_view address) {
    // A leading /, # or ? marks a site-rooted, same-page or query-only address, none of which
    // names a file beside the page.
    if (address.empty() || address.front() == '/' || address.front() == '#' ||
        address.front() == '?') {
        return false;
    }
    const std::size_t colon = address.find(':');
    return colon == std::string_view::npos || address.find('/') < colon;
}

// The values of every href= and src= attribute of the page, quoted or not.
std::vector<std::string_view> LinkedAddresses(std::string_view page) {
    std::vector<std::string_view> found;
    // tolower works byte for byte, so positions in the lower-case copy match the page, and values
    // are cut from the page with their case intact.
    std::string lower(page);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view name : {std::string_view("href"), std::string_view("src")}) {
        for (std::size_t at = lower.find(name); at != std::string::npos;
             at = lower.find(name, at + 1)) {
            // The name must follow whitespace, so "data-src" or "xhref" is passed over.
            const bool startsWord =
                at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
            std::size_t i = at + name.size();
            while (i < page.size() && std::isspace(static_cast<unsigned char>(page[i]))) {
                ++i;
            }
            if (!startsWord || i >= page.size() || page[i] != '=') {
                continue;
            }
            ++i;
            while (i < page.size() && std::isspace(static_cast<unsigned char>(page[i]))) {
                ++i;
            }
            // An = at the page's end leaves no value here, and no later match can have one either.
            if (i >= page.size()) {
                break;
            }
            std::size_t end;
            // A quoted value runs to the same quote, an unquoted one to whitespace or >; an
            // unclosed value runs to the page's end.
            if (page[i] == '"' || page[i] == '\'') {
                end = page.find(page[i], i + 1);
                ++i;
            } else {
                end = page.find_first_of(" \t\r\n>", i);
            }
            if (end == std::string_view::npos) {
                end = page.size();
            }
            found.push_back(page.substr(i, end - i));
        }
    }
    return found;
}

}  // namespace

std::vector<PictureReference> ReferencedPictures(const std::vector<std::string>& pages,
                                                 const std::string& pictureFolder,
                                                 const std::string& siteFolder) {
    const std::filesystem::path folder = NativePath(pictureFolder).lexically_normal();
    const std::filesystem::path site = NativePath(siteFolder).lexically_normal();
    std::map<std::string, std::string> bySiteName;
    for (const std::string& pageName : pages) {
        const std::string page = ReadWholeFile(pageName);
        const std::filesystem::path pageFolder = NativePath(pageName).parent_path();
        for (std::string_view address : LinkedAddresses(page)) {
            address = address.substr(0, address.find_first_of("?#"));
            if (!IsRelativeAddress(address)) {
                continue;
            }
            const std::filesystem::path file =
                (pageFolder / PercentDecoded(address)).lexically_normal();
            const std::filesystem::path inside = file.lexically_relative(folder);
            // The picture folder itself and anything outside it are skipped.
            if (inside.empty() || *inside.begin() == ".." || inside == ".") {
                continue;
            }
            const std::string local = TextFromNativePath(file);
            if (!IsRegularFile(local)) {
                continue;
            }
            // emplace keeps the first local path when two pages reach the same site name.
            bySiteName.emplace(file.lexically_relative(site).generic_string(), local);
        }
    }
    std::vector<PictureReference> pictures;
    for (auto& [siteName, local] : bySiteName) {
        pictures.push_back({local, TextFromNativePath(siteName)});
    }
    return pictures;
}

}  // namespace Sumirel
