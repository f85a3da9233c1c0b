/*
 * Widget tests for FoldersPanel that run through a PanelRecorder. Each test builds the panel over
 * a FolderFixture's folders and sends it real mouse, key, drag, drop and paint events. It then
 * compares what the recorder logged: user actions, tracked events and store dispatches.
 * harness.showState puts a new data state in place so the panel redraws, and the tests check that
 * the redraw sends nothing back. SettingsWatcherTest reuses the fixture with a pinned master entry
 * in the store before the panel is built. It writes the sibling's settings file on disk and counts
 * the dispatches that follow.
 */
#include "interface/panels/folders/FoldersPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "folders/tree/FileURL.h"
#include "folders/tree/SiblingApplication.h"
#include "interface/panels/folders/DropView.h"
#include "interface/panels/folders/FolderModel.h"
#include "tests/folders/tree/TestEnvironment.h"
#include "tests/interface/folders/FolderFixture.h"
#include "tests/interface/folders/PanelRecorder.h"
#include "tests/platform/plist/KeyedArchiveWriter.h"

namespace zt::ui {
namespace {

namespace fs = std::filesystem;
using testing::FolderFixture;
using testing::makeDataState;
using testing::PanelRecorder;

// Builds the same "activate <title> <sort>" text that sent() produces, so expectations compare as
// plain strings.
std::string activate(const std::string& title, const char* sorting) { return "activate " + title + " " + sorting; }

// The user actions sent, with the folders they carry by title.
std::vector<std::string> sent(const PanelRecorder& harness) {
    std::vector<std::string> out;
    for (const auto& action : harness.performedActions) {
        // Only folder actions are unpacked into titles; every other action keeps its describe()
        // text.
        const auto* folder = std::get_if<UserAction::folder>(&action.value);
        if (!folder) {
            out.push_back(describe(action));
            continue;
        }
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, FolderUserAction::activate>) {
                    // Indexed by the FolderSort value, so this order must match the enum's
                    // numbering; for example int(sorting) == 2 reads "exifDate".
                    const char* sorts[] = {"none", "fileName", "exifDate"};
                    out.push_back("activate " + c.folder->title + " " + sorts[int(c.sorting)]);
                } else if constexpr (std::is_same_v<C, FolderUserAction::deleteRoot>) {
                    out.push_back("deleteRoot " + c.folder->title);
                } else {
                    out.push_back(describe(action));
                }
            },
            folder->action.value);
    }
    return out;
}

// Members are built in declaration order and harness reads fixture.folders(), so fixture must stay
// above harness; the panel is built later, in SetUp.
class FoldersPanelTest : public ::testing::Test {
protected:
    testing::TestEnvironment home{"folders-panel"};
    FolderFixture fixture;
    PanelRecorder harness{makeDataState(fixture.folders())};
    std::unique_ptr<FoldersPanel> panel;
    // Counts calls to the confirmation-sound hook installed in SetUp.
    int sounds = 0;

    void SetUp() override {
        panel = std::make_unique<FoldersPanel>(harness.environment);
        panel->setConfirmationSound([this] { ++sounds; });
        panel->resize(260, 400);
        panel->show();
        // Runs the work the panel queued on the manual main queue while it was built and shown, so
        // every test starts from a drawn panel.
        harness.mainQueue.drain();
    }

    ZVOutlineView& view() { return *panel->foldersList(); }
    FolderModel& model() { return *panel->folderModel(); }
    // Column 0 of row r under parent; the default parent is the top level, so row(0, row(2)) is
    // Alpha's first child.
    QModelIndex row(int r, const QModelIndex& parent = {}) { return model().index(r, 0, parent); }

    // Clicks the centre of the row's visual rect, in viewport coordinates, so the click lands on
    // that row.
    void click(const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, view().visualRect(index).center());
    }
    // Sends the press straight to the view, so the test does not depend on which widget has
    // keyboard focus.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&view(), &press);
    }
};

TEST_F(FoldersPanelTest, ClicksActivateFoldersWithTheSortTheirModifiersAsk) {
    // Four top-level rows: 0 the disabled entry, 1 the desktop folder, 2 Alpha, 3 Empty.
    ASSERT_EQ(model().rowCount(), 4);
    // Gives Alpha a stored sort, so a plain click must send fileName rather than none.
    fixture.alpha->sorting = static_cast<std::int64_t>(FolderSort::fileName);

    click(row(2));  // a plain click keeps the folder's sort
    click(row(2), Qt::AltModifier);  // on the selected row: activated again
    // As expected below, Control asks for fileName and Meta (like Alt) asks for exifDate, whatever
    // the folder's stored sort.
    click(row(3), Qt::ControlModifier);
    click(row(3), Qt::MetaModifier);
    EXPECT_EQ(sent(harness), (std::vector<std::string>{activate("Alpha", "fileName"), activate("Alpha", "exifDate"),
                                                           activate("Empty", "fileName"), activate("Empty", "exifDate")}));
    EXPECT_EQ(view().selectedRow(), row(3));
    // Activation sends no named analytics event.
    EXPECT_TRUE(harness.events.empty());

    harness.clear();
    // With Alt and Control together the click resolves to no sort, so it only plays the sound and
    // the selection stays on row 3.
    click(row(2), Qt::AltModifier | Qt::ControlModifier);  // both: only the sound
    click(row(0));  // the disabled entry
    EXPECT_TRUE(harness.performed.empty());
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(view().selectedRow(), row(3));
    // The disabled entry is drawn grey through ForegroundRole.
    EXPECT_EQ(row(0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
}

TEST_F(FoldersPanelTest, KeysMoveAndActivateLikeClicks) {
    click(row(1));
    // Moving the selection activates the new row just as a click does, with the folder's own sort
    // (none here).
    key(Qt::Key_Down);
    key(Qt::Key_Return, Qt::AltModifier);
    key(Qt::Key_Up);
    // Row 0 is disabled, so the move is refused: nothing is sent and the selection stays on row 1.
    key(Qt::Key_Up);  // onto the disabled entry: refused
    EXPECT_EQ(sent(harness),
              (std::vector<std::string>{activate("DESKTOP FOLDER", "none"), activate("Alpha", "none"),
                                        activate("Alpha", "exifDate"), activate("DESKTOP FOLDER", "none")}));
    EXPECT_EQ(view().selectedRow(), row(1));
}

TEST_F(FoldersPanelTest, DrawsTheActiveFolderWithoutSendingItBack) {
    // A state that names Empty as active selects its row without performing any user action.
    harness.showState(makeDataState(fixture.folders(), std::make_shared<const ActiveData>(fixture.empty)));
    EXPECT_EQ(view().selectedRow(), row(3));
    EXPECT_TRUE(harness.performed.empty());

    // Opening Alpha and activating a sub-folder selects it; closing Alpha
    // leaves the folder without a row, and nothing is selected.
    view().expand(row(2));
    // Alpha's children exist only after expand() has loaded them, so this read must follow the
    // expand.
    const auto year = fixture.alpha->childItems.at(0);
    harness.showState(makeDataState(fixture.folders(), std::make_shared<const ActiveData>(year)));
    EXPECT_EQ(view().selectedRow(), row(0, row(2)));
    view().collapse(row(2));
    harness.showState(makeDataState(fixture.folders(), std::make_shared<const ActiveData>(year)));
    EXPECT_FALSE(view().selectedRow().isValid());
    EXPECT_TRUE(harness.performed.empty());
}

// Opening and folding is checked to send no user action; only the fold button reports an event.
TEST_F(FoldersPanelTest, OpensFoldersLazilyAndFoldsThemAll) {
    auto* fold = panel->findChild<QToolButton*>("foldButton");
    ASSERT_NE(fold, nullptr);
    EXPECT_FALSE(fold->isVisible());
    // Alpha's children are not loaded until its row is opened.
    EXPECT_FALSE(fixture.alpha->loaded);

    // A click on the (widened) triangle opens the row without activating it.
    const QRect triangle = view().disclosureRect(row(2));
    // right() - 1 stays inside the disclosure rect, so the click hits the triangle's area and does
    // not activate the row.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(triangle.right() - 1, triangle.center().y()));
    EXPECT_TRUE(view().isExpanded(row(2)));
    EXPECT_TRUE(fixture.alpha->loaded);
    // Opening loads Alpha's two sub-folders from disk.
    EXPECT_EQ(model().rowCount(row(2)), 2);
    EXPECT_TRUE(fold->isVisible());
    EXPECT_TRUE(harness.performed.empty());

    // A new folder list keeps the open roots open.
    harness.showState(makeDataState(fixture.folders()));
    EXPECT_TRUE(view().isExpanded(row(2)));

    // One click closes every open root and hides the button again, because no root is left open.
    fold->click();
    EXPECT_FALSE(view().isExpanded(row(2)));
    EXPECT_FALSE(fold->isVisible());
    EXPECT_EQ(harness.events, std::vector<std::string>{"SideBar-FoldClick"});
    EXPECT_TRUE(harness.performed.empty());
}

// menuForPosition is called directly, so the test does not depend on showing a real popup.
TEST_F(FoldersPanelTest, RowMenuOnlyOnUserRootsAndItRemovesThatRoot) {
    view().expand(row(2));
    auto at = [&](const QModelIndex& index) { return view().visualRect(index).center(); };
    EXPECT_EQ(view().menuForPosition(at(row(1))), nullptr) << "pinned";
    EXPECT_EQ(view().menuForPosition(at(row(0, row(2)))), nullptr) << "nested";
    // The viewport is 400 pixels tall and holds only a few rows, so a point 2 pixels above its
    // bottom is empty space.
    EXPECT_EQ(view().menuForPosition(QPoint(5, view().viewport()->height() - 2)), nullptr) << "below the rows";

    QMenu* menu = view().menuForPosition(at(row(3)));
    ASSERT_NE(menu, nullptr);
    // The menu's first action carries the root in its data, and triggering it sends deleteRoot for
    // that folder.
    EXPECT_EQ(menu->actions().first()->data().value<FolderItemRef>(), fixture.empty);
    menu->actions().first()->trigger();
    EXPECT_EQ(sent(harness), std::vector<std::string>{"deleteRoot Empty"});
}

TEST_F(FoldersPanelTest, AddsAFolderChosenInTheDialog) {
    // First pass rejects, second accepts; each click on the add button must create a fresh dialog.
    for (bool confirm : {false, true}) {
        harness.clear();
        panel->findChild<QToolButton*>("addFolderButton")->click();
        auto* dialog = panel->findChild<QFileDialog*>("addFolderDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
        if (confirm) {
            dialog->setDirectory(QString::fromStdString(fixture.temp.path().string()));
            dialog->selectFile(QString::fromStdString((fixture.temp / "Alpha").string()));
            // QFileDialog::accept is protected, so the public QDialog slot is called; it still
            // dispatches virtually to the file dialog's accept.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        // The dialog removes itself with deleteLater, so pending DeferredDelete events are flushed
        // before checking that it is gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(panel->findChild<QFileDialog*>("addFolderDialog"), nullptr);
        if (confirm) {
            // The log keeps the perform before the tracked event, so their order is checked as
            // well.
            EXPECT_EQ(harness.log, (std::vector<std::string>{
                                       "perform folder(ZarvoTag.FolderUserAction.appendRoot(folderURL: " +
                                           fileUrlText(fixture.temp / "Alpha") + "))",
                                       "event SideBar-FolderAddedByClick"}));
        } else {
            EXPECT_TRUE(harness.log.empty());
        }
    }
}

TEST_F(FoldersPanelTest, AcceptsOnlyAFolderDroppedAsTheFirstLocalItem) {
    DropView& drop = *panel->dropView();
    // The panel is the drop view's delegate; the last check below shows that a drop view without a
    // delegate refuses everything.
    EXPECT_EQ(drop.delegate(), panel.get());
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString((fixture.temp / "Alpha").string()));
    const QUrl other = QUrl::fromLocalFile(QString::fromStdString((fixture.temp / "Empty").string()));
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString((fixture.temp / "Alpha" / "file.jpg").string()));
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
    };
    // Only the first URL decides, and it must be a local folder: a file first, or a web URL, is
    // refused even if a folder follows.
    const Case cases[] = {
        {"a folder", {folder}, true},
        {"a file", {file}, false},
        {"two folders: the first is added", {folder, other}, true},
        {"a file, then a folder", {file, folder}, false},
        {"a page on the web", {QUrl("https://example.org/photos/")}, false},
    };
    for (const auto& c : cases) {
        harness.clear();
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&drop, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
        if (c.accepted) {
            // When the source offers Link, an accepted drop answers Link.
            EXPECT_EQ(enter.dropAction(), Qt::LinkAction) << c.name;
        }

        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&drop, &dropped);
        EXPECT_EQ(dropped.isAccepted(), c.accepted) << c.name;
        // The folder is appended through the main queue after the event returns, so nothing is
        // performed until the drain.
        EXPECT_TRUE(harness.performed.empty()) << "added after the drop has been answered";
        harness.mainQueue.drain();
        if (c.accepted) {
            EXPECT_EQ(harness.performed, std::vector<std::string>{"folder(ZarvoTag.FolderUserAction.appendRoot(folderURL: " +
                                                                  fileUrlText(fixture.temp / "Alpha") + "))"})
                << c.name;
            // The drop view keeps the path of the folder it last accepted.
            EXPECT_EQ(drop.fileURL(), fixture.temp / "Alpha");
        } else {
            EXPECT_TRUE(harness.performed.empty()) << c.name;
        }
    }

    // Without its delegate the view takes nothing.
    drop.setDelegate(nullptr);
    QMimeData data;
    data.setUrls({folder});
    QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drop, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// What a widget's paint events covered while it lives.
class PaintedRegion final : public QObject {
public:
    // Installs itself as the widget's event filter and adds up the region of every paint event it
    // sees.
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets every event, paint included, still reach the widget.
        return false;
    }
};

// Whether a drawn rectangle holds a pixel of about that colour.
bool holdsColour(const QImage& image, const QRect& rect, const QColor& colour) {
    // Scans every pixel of the rect, edges included, and stops at the first close match.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // A close match means the channel differences sum to under 60; for example
            // (100,100,100) against (120,110,100) sums to 30 and matches.
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) < 60)
                return true;
        }
    return false;
}

// Re-sorting the selected folder shows at once: its triangle is repainted,
// and its title keeps the sort's colour on the selection, so a folder
// without sub-folders shows its sort too.
TEST_F(FoldersPanelTest, TheSelectedFolderShowsItsSortAtOnce) {
    PaintedRegion painted(view().viewport());
    const auto folders = fixture.folders();
    for (auto sort : {FolderSort::exifDate, FolderSort::fileName}) {
        for (const auto& folder : {fixture.alpha, fixture.empty}) {
            SCOPED_TRACE(folder->title + " " + std::to_string(int(sort)));
            // Resets the sort to none and shows that state, so the next showState is a real change
            // of sort on an already selected row.
            folder->sorting = static_cast<std::int64_t>(FolderSort::none);
            harness.showState(makeDataState(folders, std::make_shared<const ActiveData>(folder)));
            const QModelIndex index = model().indexOf(*folder);
            ASSERT_EQ(view().selectedRow(), index);
            // Paints pending from the first state are flushed before the region is cleared, so
            // only paints caused by the sort change are counted.
            QApplication::processEvents();
            painted.region = QRegion();

            // The reducer sorts the item itself and makes a new active part.
            folder->sorting = static_cast<std::int64_t>(sort);
            harness.showState(makeDataState(folders, std::make_shared<const ActiveData>(folder)));
            QApplication::processEvents();
            // Clipped to the viewport, because paint regions never reach beyond it.
            const QRect branch = view().disclosureRect(index).intersected(view().viewport()->rect());
            // The whole disclosure area must have been repainted, not only part of it.
            EXPECT_EQ(painted.region.intersected(branch), QRegion(branch));

            const QColor title = index.data(Qt::ForegroundRole).value<QBrush>().color();
            const QImage drawn = view().viewport()->grab().toImage();
            // The title's sort colour must appear inside the selected row's rect, so the selection
            // does not hide it.
            EXPECT_TRUE(holdsColour(drawn, view().visualRect(index), title)) << title.name().toStdString();
        }
    }
}

// The source is told Link when it offers it, else Copy; a source offering
// neither (Move only) is refused, so it never deletes the folder after a drop.
TEST_F(FoldersPanelTest, AFolderDropAnswersLinkElseCopyAndNeverMove) {
    DropView& drop = *panel->dropView();
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString((fixture.temp / "Alpha").string()));
    struct Case {
        Qt::DropActions offered;
        std::optional<Qt::DropAction> answer;
    };
    const Case cases[] = {
        {Qt::LinkAction, Qt::LinkAction},
        {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
        {Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
        {Qt::CopyAction, Qt::CopyAction},
        {Qt::MoveAction, std::nullopt},
        {Qt::IgnoreAction, std::nullopt},
    };
    for (const auto& c : cases) {
        // The offered flags as a number name the case in failure messages.
        const std::string name = std::to_string(c.offered.toInt());
        harness.clear();
        QMimeData data;
        data.setUrls({folder});
        QDragEnterEvent enter(QPoint(10, 10), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&drop, &enter);
        // Move alone or no action at all is refused at enter and again at drop.
        EXPECT_EQ(enter.isAccepted(), c.answer.has_value()) << name;
        QDropEvent dropped(QPointF(10, 10), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&drop, &dropped);
        EXPECT_EQ(dropped.isAccepted(), c.answer.has_value()) << name;
        if (c.answer) {
            EXPECT_EQ(enter.dropAction(), *c.answer) << name;
            EXPECT_EQ(dropped.dropAction(), *c.answer) << name;
        }
        harness.mainQueue.drain();
        // Each accepted drop appends exactly one root after the queue drains.
        EXPECT_EQ(harness.performed.size(), c.answer ? 1u : 0u) << name;
    }
}

// --- The sibling's settings file, written for real and watched through inotify.

std::string masterSettings(const fs::path& master) {
    // Encodes the master folder as a coded URL referenced from a dictionary under "masterFolder";
    // binary() gives the bytes the watcher reads.
    testing::KeyedArchiveWriter writer;
    const auto url = writer.addCodedURL(fileURLText(master));
    return writer.binary(writer.addDictionary({{"masterFolder", url}}));
}

class SettingsWatcherTest : public FoldersPanelTest {
protected:
    // Built after the base members, so home already exists when this folder is made.
    fs::path master = home.makeFolder("Pictures/Master");
    fs::path settingsFile = home.siblingFolder() / sibling::settingsFileName;

    void SetUp() override {
        // The sibling folder must exist before the panel is built, so the watcher has a directory
        // to watch.
        fs::create_directories(home.siblingFolder());
        auto masterItem = std::make_shared<FolderItem>();
        masterItem->title = "Master";
        masterItem->isPinned = true;
        masterItem->order = -1;
        masterItem->folderTypeInt = 2;
        // Queues a state with the pinned Master entry between the desktop folder and Alpha; the
        // dispatch below makes the reducer return it.
        harness.next = makeDataState(std::make_shared<const FoldersData>(
            FoldersData::Items{fixture.desktop, masterItem, fixture.alpha}, FoldersData::Items{}));
        harness.dataStore.dispatch(DataAction::deactivateFolder{});
        // Drops the seeding dispatch from the logs, so the counts below see only the watcher's
        // dispatches.
        harness.clear();
        // Builds the panel last, so it starts from the seeded state.
        FoldersPanelTest::SetUp();
    }

    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        // rfind(prefix, 0) == 0 is a starts-with test on each dispatched description.
        for (const auto& line : harness.dispatched) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // Lets the watcher deliver for a while, then reports what was dispatched.
    void settle(std::size_t expectedDispatches) {
        // Waits until the expected number of dispatches has arrived, then keeps draining for a
        // fixed stretch, so an extra late dispatch would still be counted.
        harness.mainQueue.drainUntil([&] { return harness.dispatched.size() >= expectedDispatches; }, 5000);
        harness.mainQueue.drainUntil([] { return false; }, 300);
    }
};

TEST_F(SettingsWatcherTest, ReadsTheSettingsOnceAfterEachWriteAndNeverInBetween) {
    ASSERT_NE(panel->settingsWatcher(), nullptr);
    ASSERT_TRUE(panel->settingsWatcher()->isWatching());
    const std::string bytes = masterSettings(master);

    // Atomically: a temporary file renamed into place.
    const fs::path temporary = settingsFile.string() + ".sb-5f2c";
    std::ofstream(temporary, std::ios::binary) << bytes;
    fs::rename(temporary, settingsFile);
    settle(1);
    EXPECT_EQ(count("appendMasterFolder"), 1u);
    EXPECT_EQ(count("deleteRootFolder"), 0u);

    // In place, in two pieces with a pause: the half-written file is never read.
    {
        // The file is truncated and then written in two flushed halves with a pause between them;
        // the block's end closes it, and only one read must follow.
        std::ofstream out(settingsFile, std::ios::binary | std::ios::trunc);
        out << bytes.substr(0, bytes.size() / 2) << std::flush;
        harness.mainQueue.drainUntil([] { return false; }, 300);
        out << bytes.substr(bytes.size() / 2);
    }
    settle(2);
    EXPECT_EQ(count("appendMasterFolder"), 2u);
    EXPECT_EQ(count("deleteRootFolder"), 0u);

    // Removed: the master entry goes.
    fs::remove(settingsFile);
    settle(3);
    EXPECT_EQ(count("appendMasterFolder"), 2u);
    ASSERT_EQ(count("deleteRootFolder"), 1u);
    const auto* removal = std::get_if<DataAction::deleteRootFolder>(&harness.dispatchedActions.back().value);
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->item->title, "Master");

    // Unreadable data removes it too.
    std::ofstream(settingsFile, std::ios::binary) << "not an archive";
    settle(4);
    EXPECT_EQ(count("deleteRootFolder"), 2u);
    // Four writes or removals gave exactly four dispatches in total: nothing extra was read in
    // between.
    EXPECT_EQ(harness.dispatched.size(), 4u);
}

}  // namespace
}  // namespace zt::ui
