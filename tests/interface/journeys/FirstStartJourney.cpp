// Journey 1: the very first start, with an empty home.
#include <cstdlib>

#include <QRegularExpression>
#include <QTest>

#include "platform/base/Paths.h"
#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

TEST_F(Journey, FirstStartShowsTheSplashThenTheMainWindowAndMakesItsFolders) {
    ASSERT_FALSE(fs::exists(Home::data() / "ZarvoTag"));
    ::unsetenv("VIPSHOME");
    startProgram();
    // libvips sets VIPSHOME as it starts: started with the program, on its
    // main thread, not by the first thumbnail while workers read the environment.
    EXPECT_NE(std::getenv("VIPSHOME"), nullptr) << "libvips was not started with the program";
    EXPECT_TRUE(sawSplash()) << "no splash before the main window";

    // The main window holds the sidebar, the toolbar and the gallery's place.
    for (const char* name : {"mainWindow", "toolbarPanel", "folders", "foldersList", "addFolderButton"})
        EXPECT_NE(find(name), nullptr) << name;

    // Where the program keeps its files.
    EXPECT_TRUE(fs::is_regular_file(Home::data() / "ZarvoTag/default.realm"));
    EXPECT_EQ(Paths::logsFolder(), Home::state() / "ZarvoTag/Logs");
    EXPECT_TRUE(fs::is_directory(Paths::logsFolder()));
    EXPECT_TRUE(fs::is_directory(Home::path() / "Desktop")) << "the pinned Desktop entry needs its folder";

    // The log is the program's standard output: it has lines, and none of them an error.
    const QString log = QString::fromStdString(logText());
    EXPECT_TRUE(log.contains("displayMainScreen")) << log.toStdString();
    const QRegularExpression error("^.*(error|fail|cannot|could not|exception|warning).*$",
                                   QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const auto match = error.match(log);
    EXPECT_FALSE(match.hasMatch()) << "error line in the log: " << match.captured(0).toStdString();
}

}  // namespace zt::journey
