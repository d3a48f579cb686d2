/*
 * Prepares each picture named on the command line into the settings' picture folder, under a stem
 * built from today's date, and prints its HTML line as soon as that picture is ready.
 */
#include "cli/Pictures.h"

#include <QDate>

#include "cli/ConsoleText.h"
#include "cli/RunCli.h"
#include "images/PictureFolder.h"
#include "images/PictureHtml.h"
#include "images/PreparePicture.h"
#include "platform/Errors.h"
#include "settings/LoadSettings.h"

namespace SumirelCli {

int Pictures(const std::vector<std::string>& files, const std::string& iniFileName,
             std::ostream& out, std::ostream& err) {
    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    const std::string folder = Sumirel::PictureFolder(settings);
    const std::string pageFolder = Sumirel::PageFolder(settings);
    const QDate today = QDate::currentDate();
    const std::string stem =
        Sumirel::PictureStem({}, settings.Separators, {today.year(), today.month(), today.day()});
    // With three files and one refused, prepared ends at 2 and the status is 1; with none prepared
    // it is 2. An empty list matches its size of 0 and succeeds.
    std::size_t prepared = 0;
    for (const std::string& file : files) {
        try {
            const Sumirel::PreparedPicture picture =
                Sumirel::PreparePicture(FileNameFromConsole(file), folder, stem, settings.Images);
            // The HTML is ASCII: its paths are percent-encoded.
            out << Sumirel::PictureHtml(picture.Picture, picture.Thumbnail, picture.ThumbWidth,
                                        picture.ThumbHeight, pageFolder)
                << '\n';
            out.flush();
            ++prepared;
        } catch (const Sumirel::PlatformError& error) {
            err << "sumirel-cli: " << ConsoleFromShiftJis(error.what()) << '\n';
        }
    }
    if (prepared == files.size()) {
        return kSucceeded;
    }
    return prepared == 0 ? kNotDone : kFormatError;
}

}  // namespace SumirelCli
