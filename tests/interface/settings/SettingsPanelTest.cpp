/*
 * Tests the settings panel through a recorded environment. Each test builds settings with
 * settingsWith, makes a fresh PanelRecorder and SettingsPanel through make, and sets the toggles.
 * It then clicks or saves and compares the recorder's log of performed actions and events with an
 * expected list. Saving sends type events first, then the image type, copy and date-name updates,
 * then finishEditing. When copies are on with no backup folder, the panel either creates a default
 * backups folder under the test home's Documents and sends it after finishing, or stays in editing
 * with a message. The free functions backupsFolderIn and selectedImageTypes are checked on their
 * own against tables of cases.
 */
#include "interface/panels/settings/SettingsPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <fstream>

#include "folders/tree/FolderItem.h"
#include "interface/controls/base/Buttons.h"
#include "tests/folders/tree/TestEnvironment.h"
#include "tests/interface/folders/PanelRecorder.h"

namespace zt::ui {
namespace {

namespace fs = std::filesystem;
using testing::makeDataState;
using testing::PanelRecorder;

// Builds settings from the image types, the copy switch, the date-name switch and the drop-move
// choice. The second SettingsData argument is always false and recent tags come from the defaults,
// so tests differ only in these fields. With no backupFolder given, the settings hold none, which
// is the case where copies need a default folder.
SettingsDataRef settingsWith(std::vector<ImageType> types, bool copies, bool dateNames, bool dropMove,
                             BackupFolderItemRef backupFolder = nullptr) {
    return std::make_shared<const SettingsData>(
        std::make_shared<const ImageFileSettingsData>(std::move(types), copies, dateNames), false,
        std::move(backupFolder), SettingsData::defaults()->recentTags, dropMove);
}

// Wraps an inner case text in the form the recorder logs for a performed settings action, so
// expected logs can name just the action and its arguments.
std::string settingsAction(const std::string& inner) { return "perform settings(ZarvoTag.SettingsUserAction." + inner + ")"; }

// Each test gets its own home folder from TestEnvironment. documents and backups are derived from
// it in declaration order, and backups is where the default backup folder is expected to appear.
class SettingsPanelTest : public ::testing::Test {
protected:
    testing::TestEnvironment home{"settings-panel"};
    fs::path documents = home.home() / "Documents";
    fs::path backups = documents / "ZarvoTag" / "Backups";

    std::unique_ptr<PanelRecorder> harness;
    std::unique_ptr<SettingsPanel> panel;

    // The old panel is destroyed before the harness is replaced, so it goes while the environment
    // it was built with still exists. The new harness starts from a state holding only these
    // settings and an empty active data. A second call in one test therefore also starts an empty
    // log.
    void make(SettingsDataRef settings) {
        panel.reset();
        harness = std::make_unique<PanelRecorder>(makeDataState(nullptr, std::make_shared<const ActiveData>(), settings));
        panel = std::make_unique<SettingsPanel>(harness->environment);
    }
    // Leaves exactly the listed toggles checked and every other one of these seven unchecked, so
    // nothing from the settings given to make leaks into the save. The drop pair is not touched.
    void setSwitches(std::initializer_list<QAbstractButton*> on) {
        for (auto* b : {panel->dngButton, panel->tiffButton, panel->pngButton, panel->jpgButton, panel->heicButton,
                        panel->makeCopyButton, panel->useDateFormatButton})
            b->setChecked(std::find(on.begin(), on.end(), b) != on.end());
    }
    // A valid folder item for a folder made in the test home outside Documents, giving the save a
    // backup folder it can use as it is.
    BackupFolderItemRef usableBackupFolder() { return validFolderItem(home.makeFolder("Backups Elsewhere")); }
};

TEST_F(SettingsPanelTest, ShowsTheSettingsOfTheStoreWhenMade) {
    make(settingsWith({ImageType::jpg, ImageType::heic}, true, false, false));
    EXPECT_TRUE(panel->makeCopyButton->isChecked());
    EXPECT_FALSE(panel->useDateFormatButton->isChecked());
    EXPECT_FALSE(panel->dngButton->isChecked());
    EXPECT_FALSE(panel->tiffButton->isChecked());
    EXPECT_FALSE(panel->pngButton->isChecked());
    EXPECT_TRUE(panel->jpgButton->isChecked());
    EXPECT_TRUE(panel->heicButton->isChecked());
    EXPECT_FALSE(panel->dropMoveButton->isChecked());
    EXPECT_TRUE(panel->dropDontMoveButton->isChecked());
    // The switches' knobs show the same.
    auto* copies = dynamic_cast<ZVSwitcherButton*>(panel->makeCopyButton);
    ASSERT_NE(copies, nullptr);
    EXPECT_TRUE(copies->isSelected());
    // After the click the knob shows off, so isSelected follows clicks and not only the settings
    // the panel was made with.
    copies->click();
    EXPECT_FALSE(copies->isSelected());

    // The drop buttons are a pair: with move on, don't-move reads unchecked.
    make(settingsWith({ImageType::dng}, false, true, true));
    EXPECT_FALSE(panel->makeCopyButton->isChecked());
    EXPECT_TRUE(panel->useDateFormatButton->isChecked());
    EXPECT_TRUE(panel->dngButton->isChecked());
    EXPECT_TRUE(panel->dropMoveButton->isChecked());
    EXPECT_FALSE(panel->dropDontMoveButton->isChecked());
}

TEST_F(SettingsPanelTest, SaveSendsTheSwitchesThenFinishes) {
    // Only JPG and HEIC, copies on into a usable folder: no type events, no backup step.
    make(settingsWith({}, true, false, false, usableBackupFolder()));
    setSwitches({panel->jpgButton, panel->heicButton, panel->makeCopyButton});
    // Saves through the button found by its object name. The expected log puts the type list first
    // and finishEditing last.
    panel->findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(harness->log, (std::vector<std::string>{
                                settingsAction("updateImageTypes(types: [ZarvoTag.ImageType.jpg, ZarvoTag.ImageType.heic])"),
                                settingsAction("updateMakeCopy(should: true)"),
                                settingsAction("updateRenameUsingDateFormat(should: false)"),
                                settingsAction("finishEditing"),
                            }));

    // DNG, TIFF and PNG each report being on; copies off need no folder.
    make(settingsWith({}, false, true, false));
    // make gave a new harness, so the log holds only this save. One event for each of DNG, TIFF
    // and PNG comes before every action.
    setSwitches({panel->dngButton, panel->tiffButton, panel->pngButton, panel->useDateFormatButton});
    panel->saveDidClick();
    EXPECT_EQ(harness->log,
              (std::vector<std::string>{
                  "event Settings-FileTypes-DNG-On",
                  "event Settings-FileTypes-TIFF-On",
                  "event Settings-FileTypes-PNG-On",
                  settingsAction("updateImageTypes(types: [ZarvoTag.ImageType.dng, ZarvoTag.ImageType.tiff, "
                                 "ZarvoTag.ImageType.png])"),
                  settingsAction("updateMakeCopy(should: false)"),
                  settingsAction("updateRenameUsingDateFormat(should: true)"),
                  settingsAction("finishEditing"),
              }));
    // With copies off, saving leaves no default backups folder on disk.
    EXPECT_FALSE(fs::exists(backups));
}

TEST_F(SettingsPanelTest, CopiesWithoutAFolderGoIntoTheDefaultBackupFolderOnce) {
    make(settingsWith({ImageType::jpg}, true, false, false));
    setSwitches({panel->jpgButton, panel->makeCopyButton});
    // Copies are on and the settings name no folder, so saving has to make the default one under
    // Documents.
    panel->saveDidClick();
    ASSERT_TRUE(fs::is_directory(backups));
    // The default path already ends in the program's folder and Backups, so it must not be nested
    // inside itself again.
    EXPECT_FALSE(fs::exists(backups / "ZarvoTag")) << "never Backups/ZarvoTag/Backups";
    // Six entries: the three updates, finishEditing, then the backup folder update and the applied
    // event. The folder is sent only after editing has finished.
    ASSERT_EQ(harness->log.size(), 6u);
    EXPECT_EQ(harness->log[3], settingsAction("finishEditing"));
    EXPECT_EQ(harness->log[4], settingsAction("updateBackupFolder(ZarvoTag.BackupFolderItem)"));
    // The log prints only the folder item's type name, so the last performed action is unpacked to
    // compare the folder path itself.
    const auto& settings = std::get<UserAction::settings>(harness->performedActions.back().value);
    const auto& update = std::get<SettingsUserAction::updateBackupFolder>(settings.action.value);
    EXPECT_EQ(fs::path(update.folder->path), backups);
    EXPECT_EQ(harness->log[5], "event Settings-AppliedSettings");
    // An empty message means the default folder was usable.
    EXPECT_TRUE(panel->backupMessage().isEmpty());
}

TEST_F(SettingsPanelTest, CopiesWithNoUsableFolderStayInTheSettingsAndSayWhy) {
    // "ZarvoTag" is a file where the folder would go.
    fs::create_directories(documents);
    // A file sitting where the program's folder would go under Documents makes creating the
    // backups folder fail.
    std::ofstream(documents / "ZarvoTag") << "x";
    make(settingsWith({ImageType::jpg}, true, false, false));
    setSwitches({panel->jpgButton, panel->makeCopyButton});
    panel->saveDidClick();
    // There is neither finishEditing nor a backup folder update: the panel stays in editing and
    // reports only the applied event.
    EXPECT_EQ(harness->log, (std::vector<std::string>{
                                settingsAction("updateImageTypes(types: [ZarvoTag.ImageType.jpg])"),
                                settingsAction("updateMakeCopy(should: true)"),
                                settingsAction("updateRenameUsingDateFormat(should: false)"),
                                "event Settings-AppliedSettings",
                            }));
    // The message names the path it could not use.
    EXPECT_TRUE(panel->backupMessage().contains(QString::fromStdString(backups.string()))) << panel->backupMessage().toStdString();
    // The message label is shown, not only filled.
    EXPECT_FALSE(panel->findChild<QLabel*>("backupMessage")->isHidden());
}

TEST_F(SettingsPanelTest, SwitchesReportTheirClicksAndTheDropPairSendsItsChoice) {
    make(settingsWith({ImageType::jpg}, false, false, false));
    // Each toggle click reports its own event at once, while each drop button sends an updateDrop
    // action with its choice. The show-backups button sends an action and then an event. Help
    // records an event and asks the interface to open the support page.
    panel->makeCopyButton->click();
    panel->useDateFormatButton->click();
    panel->pngButton->click();
    panel->dropMoveButton->click();
    panel->dropDontMoveButton->click();
    panel->findChild<QPushButton*>("showBackupsFolderButton")->click();
    panel->findChild<QPushButton*>("helpButton")->click();
    EXPECT_EQ(harness->log, (std::vector<std::string>{
                                "event Settings-MakeBackup",
                                "event Settings-UseDateFormat",
                                "event Settings-SetFileTypes",
                                settingsAction("updateDrop(move: true)"),
                                settingsAction("updateDrop(move: false)"),
                                settingsAction("showBackupsFolderInFinder"),
                                "event Settings-ShowBackupFolder",
                                "event Settings-Help",
                            }));
    // Only the help button reaches the interface dispatcher, and nothing at all reaches the data
    // dispatcher.
    EXPECT_EQ(harness->interfaceDispatched,
              std::vector<std::string>{
                  "app(ZarvoTag.AppAction.openUrl(url: https://www.zarvotag.org/support/zarvotagmac/))"});
    EXPECT_TRUE(harness->dispatched.empty());
}

TEST(BackupsFolder, IsTheZarvoTagBackupsFolderOfTheChoiceAndNeverDoubled) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    // A folder that already ends in the program's folder and Backups is used as it is, with or
    // without a trailing slash. Any other folder gets both parts appended, even one named Backups
    // or one that ends in the program's folder alone.
    const Case cases[] = {
        {"/home/ann/Documents/ZarvoTag/Backups/", "/home/ann/Documents/ZarvoTag/Backups"},
        {"/home/ann/Documents/ZarvoTag/Backups", "/home/ann/Documents/ZarvoTag/Backups"},
        {"/media/disk", "/media/disk/ZarvoTag/Backups"},
        {"/media/disk/", "/media/disk/ZarvoTag/Backups"},
        {"/media/Backups", "/media/Backups/ZarvoTag/Backups"},
        {"/media/disk/ZarvoTag", "/media/disk/ZarvoTag/ZarvoTag/Backups"},
    };
    for (const auto& c : cases) EXPECT_EQ(backupsFolderIn(c.folder), fs::path(c.expected)) << c.folder;
}

TEST(ImageTypes, AreSentInTheirOrderWithEventsForTheFirstThree) {
    // Arguments are the dng, tiff, png, jpg and heic switches in that order. Here tiff is off, so
    // the list skips it. Only the switches that are on among the first three give events, so DNG
    // and PNG do while JPG and HEIC never do.
    auto selection = selectedImageTypes(true, false, true, true, true);
    EXPECT_EQ(selection.types, (std::vector<ImageType>{ImageType::dng, ImageType::png, ImageType::jpg, ImageType::heic}));
    EXPECT_EQ(selection.events,
              (std::vector<std::string>{"Settings-FileTypes-DNG-On", "Settings-FileTypes-PNG-On"}));
    // With every switch off the type list is empty.
    EXPECT_TRUE(selectedImageTypes(false, false, false, false, false).types.empty());
}

}  // namespace
}  // namespace zt::ui
