/*
 * Table tests for the folder sidebar's plain rules: the sort a modified click chooses, a row's
 * colours, which rows get a menu, the path taken from a drop, and which file events count as a
 * change to the settings file. Each test builds its inputs by hand, calls the function and
 * compares the result with a row of expected values. On failure the row is named.
 */
#include "interface/panels/folders/FolderRules.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <QUrl>

namespace zt::ui {
namespace {

TEST(FolderRules, ActivationSortFollowsTheModifiers) {
    // Short names keep the table rows on one line.
    const auto none = FolderSort::none, name = FolderSort::fileName, date = FolderSort::exifDate;
    struct Case {
        FolderSort current;
        Qt::KeyboardModifiers modifiers;
        std::optional<FolderSort> expected;
    };
    // Alt and Meta each choose date and Control chooses name; pressing the key for the sort
    // already in place turns it off, so date with Alt gives none. Shift is ignored, and two
    // command keys together give nullopt.
    const Case cases[] = {
        {none, Qt::NoModifier, none},
        {name, Qt::NoModifier, name},  // a plain click keeps the sort
        {date, Qt::NoModifier, date},
        {name, Qt::AltModifier, date},  // Option-click on a name-sorted folder
        {date, Qt::AltModifier, none},  // the same modifier again switches off
        {none, Qt::AltModifier, date},
        {none, Qt::ControlModifier, name},
        {name, Qt::ControlModifier, none},
        {date, Qt::ControlModifier, name},
        {none, Qt::MetaModifier, date},  // where the desktop keeps Alt+click
        {date, Qt::MetaModifier, none},
        {none, Qt::ShiftModifier, none},  // other keys do not count
        {name, Qt::ShiftModifier, name},
        {none, Qt::AltModifier | Qt::ControlModifier, std::nullopt},  // refused, with the sound
        {name, Qt::MetaModifier | Qt::ControlModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        // The modifiers are printed as a number so a failure shows which keys were held.
        EXPECT_EQ(activationSort(c.current, c.modifiers), c.expected)
            << "current " << int(c.current) << " modifiers " << c.modifiers.toInt();
    }
}

TEST(FolderRules, RowStylesByKindStateAndSort) {
    const QColor blue = namedColor("MainTextBlue", Qt::black);
    const QColor orange = namedColor("MainOrange", Qt::black);
    const QColor exif = namedColor("FolderSortedExif", Qt::black);
    const QColor byName = namedColor("FolderSortedFileName", Qt::black);
    // This orange is given by its RGB parts, not by a named colour.
    const QColor systemOrange(0xff, 0x95, 0x00);

    struct Case {
        const char* name;
        bool pinned;
        FolderType type;
        FolderSort sort;
        bool disabled;
        int level;
        QColor title, closed, open, background;
    };
    // A default QColor is invalid; the user root row expects it as the closed triangle's colour.
    const QColor invalid;
    const Case cases[] = {
        {"recently tagged, disabled", true, FolderType::recentlyTagged, FolderSort::none, true, 0, QColor(Qt::gray), blue,
         orange, FolderRowColors::pinnedRoot()},
        {"desktop", true, FolderType::regular, FolderSort::none, false, 0, systemOrange, blue, orange,
         FolderRowColors::pinnedRoot()},
        {"master", true, FolderType::master, FolderSort::none, false, 0, blue, blue, blue, FolderRowColors::pinnedRoot()},
        {"pinned child", true, FolderType::regular, FolderSort::none, false, 1, systemOrange, blue, orange,
         FolderRowColors::nested()},
        {"user root", false, FolderType::regular, FolderSort::none, false, 0, QColor(Qt::white), invalid, orange,
         FolderRowColors::root()},
        {"user child by date", false, FolderType::regular, FolderSort::exifDate, false, 2, exif, exif, exif,
         FolderRowColors::nested()},
        {"desktop by name", true, FolderType::regular, FolderSort::fileName, false, 0, byName, byName, byName,
         FolderRowColors::pinnedRoot()},
    };
    for (const auto& c : cases) {
        FolderItem item;
        item.isPinned = c.pinned;
        // The item stores its kind and sort as integers, so the enums are cast in.
        item.folderTypeInt = static_cast<std::int64_t>(c.type);
        item.sorting = static_cast<std::int64_t>(c.sort);
        const FolderRowStyle style = folderRowStyle(item, c.disabled, c.level);
        EXPECT_EQ(style.title, c.title) << c.name;
        EXPECT_EQ(style.closedTriangle, c.closed) << c.name;
        EXPECT_EQ(style.openTriangle, c.open) << c.name;
        EXPECT_EQ(style.background, c.background) << c.name;
    }
}

TEST(FolderRules, OnlyStoredUserRootsHaveAMenu) {
    struct Case {
        bool pinned, stored, expected;
    };
    // Only a row that is not pinned and is stored gets a menu.
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        FolderItem item;
        item.isPinned = c.pinned;
        item.realmBacked = c.stored;
        EXPECT_EQ(canShowMenu(item), c.expected) << c.pinned << c.stored;
    }
}

TEST(FolderRules, FirstDraggedPathIsTheFirstLocalUrl) {
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile("/photos/2019"), QUrl::fromLocalFile("/photos/2020")});
    EXPECT_EQ(firstDraggedPath(local), std::filesystem::path("/photos/2019"));

    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.jpg"), QUrl::fromLocalFile("/photos")});
    // Only the first URL counts: a web address first gives nullopt, even though a local file
    // follows it.
    EXPECT_EQ(firstDraggedPath(web), std::nullopt);

    QMimeData text;
    // Plain text that names a path is not a URL and gives nothing.
    text.setText("/photos/2019");
    EXPECT_EQ(firstDraggedPath(text), std::nullopt);
}

TEST(FolderRules, OnlyFinishedWritesAndRemovalsOfTheSettingsFileCount) {
    const std::string file = "/data/org.zarvotag.ZarvoDrop/.targetFolder";
    // Each case is a batch holding one event; the third argument is 1 throughout.
    auto batch = [](std::string path, std::uint32_t flags) { return std::vector<FileEvent>{FileEvent(path, flags, 1)}; };
    auto present = [](const std::filesystem::path&) { return true; };
    // The existence check is passed in; it settles the cases where the event alone cannot, as when
    // a delete arrives but the file is already back.
    auto absent = [](const std::filesystem::path&) { return false; };
    struct Case {
        const char* name;
        std::vector<FileEvent> events;
        bool fileExists;
        bool expected;
    };
    // Finished writes and moves into place count, and so do deletes and moves away when the file
    // is really gone. Creates, modifies and attribute changes never count, nor do temporary names,
    // folders, other files or an empty batch.
    const Case cases[] = {
        {"closed after writing", batch(file, IN_CLOSE_WRITE), true, true},
        {"moved into place", batch(file, IN_MOVED_TO), true, true},
        {"created, still empty", batch(file, IN_CREATE), true, false},
        {"truncated or half written", batch(file, IN_MODIFY), true, false},
        {"attributes", batch(file, IN_ATTRIB), true, false},
        {"deleted", batch(file, IN_DELETE), false, true},
        {"moved away", batch(file, IN_MOVED_FROM), false, true},
        {"deleted and already back", batch(file, IN_DELETE), true, false},
        {"temporary file of an atomic write", batch(file + ".sb-1234", IN_CLOSE_WRITE), true, false},
        {"a folder of that name", batch(file, IN_CREATE | IN_MOVED_TO | IN_ISDIR), true, false},
        {"another file", batch("/data/org.zarvotag.ZarvoDrop/other", IN_CLOSE_WRITE), true, false},
        {"empty batch", {}, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsFileChanged(c.events, c.fileExists ? std::function<bool(const std::filesystem::path&)>(present)
                                                             : std::function<bool(const std::filesystem::path&)>(absent)),
                  c.expected)
            << c.name;
}

}  // namespace
}  // namespace zt::ui
