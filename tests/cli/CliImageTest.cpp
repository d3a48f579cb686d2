// sumirel-cli image, run end to end on picture files made here.
#include <sys/wait.h>

#include <QDate>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using SumirelTest::ReadBytes;
using SumirelTest::TempDir;

// status is -1 when the program did not exit normally.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliImageTest : public testing::Test {
protected:
    // The settings use CRLF lines and name a picture folder and a thumbnail width of 40. A real
    // JPEG is written under a name with a blank, beside a .jpg file that holds text.
    void SetUp() override {
        std::filesystem::create_directories(dir.File("site"));
        ini = dir.Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + dir.File("Diary.txt") +
                                           "\r\nHtmlFileName=" + dir.File("site/Diary.html") +
                                           "\r\n[Images]\r\nFolder=pictures\r\nThumbWidth=40\r\n");
        const QByteArray photo =
            SumirelTest::JpegWithExif(SumirelTest::PhotoLike(120, 90), 6, true);
        jpeg = dir.Write("photo one.jpg", std::string_view(photo.constData(), photo.size()));
        text = dir.Write("notes.jpg", "not a picture\n");
    }

    // Arguments are file names without quotes or blanks but the photo's, which is quoted.
    CliRun Cli(const std::vector<std::string>& args) const {
        // std::system runs the line through the shell, so each argument is single-quoted.
        std::string command = std::string(SUMIREL_CLI) + " --ini " + ini;
        for (const std::string& arg : args) {
            command += " '" + arg + "'";
        }
        command += " >" + dir.File("out") + " 2>" + dir.File("err") + " </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(dir.File("out")),
                ReadBytes(dir.File("err"))};
    }

    // The date that the expected picture names begin with.
    static std::string Today() { return QDate::currentDate().toString("yyyyMMdd").toStdString(); }

    TempDir dir;
    std::string ini, jpeg, text;
};

TEST_F(CliImageTest, PrintsOneLineOfHtmlAPictureAndNamesTheRefused) {
    // The photo given twice becomes two pictures, numbered 1 and 2. The text file is refused and
    // named on standard error, which makes the status 1.
    const CliRun run = Cli({"image", jpeg, text, jpeg});
    EXPECT_EQ(run.status, 1);
    const std::string day = Today();
    EXPECT_EQ(run.out, "<a href=\"pictures/" + day + "-1.jpg\"><img src=\"pictures/" + day +
                           "-1-s.jpg\" width=\"40\" height=\"53\" alt=\"\"></a>\n"
                           "<a href=\"pictures/" +
                           day + "-2.jpg\"><img src=\"pictures/" + day +
                           "-2-s.jpg\" width=\"40\" height=\"53\" alt=\"\"></a>\n");
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("site/pictures/" + day + "-2-s.jpg")));

    const CliRun refused = Cli({"image", text});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    // Two pictures, each with its thumbnail, make 4 files. The refused run added none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("site/pictures")),
                            std::filesystem::directory_iterator()),
              4);

    // With no file named, the usage is printed and the status is 2.
    const CliRun usage = Cli({"image"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Usage: sumirel-cli"), std::string::npos);
}

}  // namespace
