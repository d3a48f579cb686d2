/*
 * Tests for where pictures are kept and how pages refer to them. They check that the picture
 * folder is resolved against the diary page's folder and refused when it leads outside. They also
 * check the image defaults LoadSettings gives, the HTML for a linked thumbnail, file stems taken
 * from entry dates, the set of existing pictures the pages reference, and that each message's
 * Shift_JIS text matches its UTF-8 text. Each test builds its own inputs, and two of them work in
 * a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "images/ImageMessages.h"
#include "images/PictureFolder.h"
#include "images/PictureHtml.h"
#include "images/PictureReferences.h"
#include "platform/Errors.h"
#include "settings/LoadSettings.h"
#include "support/TempDir.h"

namespace {

using Sumirel::Settings;
using SumirelTest::Sjis;
using SumirelTest::TempDir;

// Only the page path and the pictures folder are set; every other setting keeps its default.
Settings PageAt(const std::string& page, const std::string& folder) {
    Settings settings;
    settings.HtmlFileName = page;
    settings.Images.Folder = folder;
    return settings;
}

// The folder is taken in the diary page's folder, wherever the diary is, and must stay there.
TEST(PictureFolderTest, RelativeToThePageAndInsideItsFolder) {
    // A relative folder joins the page's folder, with a trailing slash dropped. An absolute path
    // inside is kept, an empty one means "images", and "." means the page's folder itself.
    EXPECT_EQ(Sumirel::PictureFolder(PageAt("/site/Diary.html", "images")), "/site/images");
    EXPECT_EQ(Sumirel::PictureFolder(PageAt("/site/Diary.html", "photos/2024/")),
              "/site/photos/2024");
    EXPECT_EQ(Sumirel::PictureFolder(PageAt("/site/Diary.html", "/site/pics")), "/site/pics");
    EXPECT_EQ(Sumirel::PictureFolder(PageAt("/site/Diary.html", "")), "/site/images");
    EXPECT_EQ(Sumirel::PictureFolder(PageAt("/site/Diary.html", ".")), "/site");
    // "/site/../x" is refused, so ".." is resolved before the inside check.
    for (const char* outside : {"../images", "/elsewhere", "/site/../x"}) {
        EXPECT_THROW(Sumirel::PictureFolder(PageAt("/site/Diary.html", outside)),
                     Sumirel::PlatformError)
            << outside;
    }

    TempDir dir;
    // Only the diary and page names are given, in different folders, so the pictures folder must
    // follow the page.
    const std::string ini =
        dir.Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + dir.File("notes/Diary.txt") +
                                     "\r\nHtmlFileName=" + dir.File("site/Diary.html") + "\r\n");
    const Settings loaded = Sumirel::LoadSettings(ini);
    // The image defaults when the file has no image section.
    EXPECT_EQ(loaded.Images.MaxWidth, 1200);
    EXPECT_EQ(loaded.Images.MaxHeight, 1200);
    EXPECT_EQ(loaded.Images.ThumbWidth, 320);
    EXPECT_EQ(loaded.Images.Quality, 85);
    EXPECT_EQ(Sumirel::PictureFolder(loaded), dir.File("site/images"));
}

TEST(PictureHtmlTest, LinkAroundTheThumbnailRelativeToThePage) {
    // Both paths are made relative to /site. The thumbnail's size is written as given, with an
    // empty alt.
    EXPECT_EQ(Sumirel::PictureHtml("/site/images/20241213-1.jpg", "/site/images/20241213-1-s.jpg",
                                   320, 427, "/site"),
              "<a href=\"images/20241213-1.jpg\"><img src=\"images/20241213-1-s.jpg\" "
              "width=\"320\" height=\"427\" alt=\"\"></a>");
    // Relative links percent-encode the UTF-8 name and its space.
    EXPECT_EQ(Sumirel::RelativeLink(Sjis(u8"/site/写真 1/a.png"), "/site"),
              "%E5%86%99%E7%9C%9F%201/a.png");
}

TEST(PictureStemTest, EntryDateElseToday) {
    const Sumirel::DateSeparator slashes;
    // A date in the default slash form becomes yyyymmdd with zero padding. Text that is no date
    // falls back to the given day.
    EXPECT_EQ(Sumirel::PictureStem("2024/12/3", slashes, {2025, 1, 2}), "20241203");
    EXPECT_EQ(Sumirel::PictureStem("someday", slashes, {2025, 1, 2}), "20250102");
}

TEST(ReferencedPicturesTest, PicturesThePagesUseEachOnce) {
    TempDir dir;
    // unused.jpg exists but is named only in a data-src attribute, so it is not counted.
    for (const char* name : {"site/images/a.jpg", "site/images/a-s.jpg", "site/images/c d.png",
                             "site/images/unused.jpg", "site/logo.png"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
        dir.Write(name, "x");
    }
    // Also referenced: a missing file, an absolute URL, a root path, a picture outside the images
    // folder, an anchor and data-src. None of them appear in the result.
    const std::string page =
        dir.Write("site/Diary.html",
                  "<a href=\"images/a.jpg\"><img src=\"images/a-s.jpg\" alt=\"\"></a>\r\n"
                  "<img src='images/missing.jpg'><img src=\"https://example.org/images/a.jpg\">\r\n"
                  "<img src=\"/images/a.jpg\"><img src=\"logo.png\"><a href=\"#top\">top</a>\r\n"
                  "<img data-src=\"images/unused.jpg\">\r\n");
    std::filesystem::create_directories(dir.File("site/archive"));
    // An unquoted uppercase SRC and a "../" path from a subfolder; %20 is decoded and the query
    // string dropped.
    const std::string month =
        dir.Write("site/archive/202412.html",
                  "<IMG SRC=../images/a-s.jpg><a href=\"../images/c%20d.png?v=2\">c</a>\r\n");
    const std::vector<Sumirel::PictureReference> found =
        Sumirel::ReferencedPictures({page, month}, dir.File("site/images"), dir.File("site"));
    std::vector<std::string> names;
    for (const auto& picture : found) {
        names.push_back(picture.SiteName);
        // The local file is the site folder joined with the site name.
        EXPECT_EQ(picture.LocalFile, dir.File("site/" + picture.SiteName));
    }
    // Each picture appears once although a-s.jpg is used by both pages. The order is by name ("-"
    // sorts before "."), not by first appearance.
    EXPECT_EQ(names,
              (std::vector<std::string>{"images/a-s.jpg", "images/a.jpg", "images/c d.png"}));
}

TEST(ImageMessagesTest, EveryMessageIsShiftJis) {
    for (const Sumirel::MessageText* message : Sumirel::ImageMessages::All()) {
        // The message name shows which text differs.
        EXPECT_EQ(std::string(message->shiftJis), Sjis(std::u8string_view(message->utf8)))
            << message->name;
    }
}

}  // namespace
