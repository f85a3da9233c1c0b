/*
 * Builds the process-wide sandbox and the fixture every journey uses. Home points HOME and the XDG
 * variables at a fresh temporary folder, and SetUp puts each test's work folder inside it, so
 * Home::make must run before any test. SetUp saves the standard output and error descriptors.
 * startProgram launches the program in this process and waits for its main window to settle.
 * TearDown takes a screenshot, destroys the program, restores the descriptors and prints the
 * program's log on failure. In between, helpers find visible widgets by object name, drive them
 * with QTest clicks and keys, and read the gallery through its model's roles.
 */
#include "tests/interface/journeys/Journey.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "interface/app/Windows.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "platform/base/Paths.h"

namespace zt::journey {

namespace {

// Function-local static shared by every Home method; the path stays empty until make runs.
fs::path& homePath() {
    static fs::path path;
    return path;
}

// Set by startProgram and never cleared, so SetUp skips any later journey in the same process.
bool& programStarted() {
    static bool started = false;
    return started;
}

}  // namespace

void Home::make() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array. Nothing else can
    // run without a home, hence the abort.
    char pattern[] = "/tmp/zt-journey-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    homePath() = made;
    const fs::path home = homePath();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::unsetenv("XDG_CONFIG_DIRS");
    ::unsetenv("XDG_DATA_DIRS");
    // The runtime folder gets owner-only permissions, as the XDG base directory rules ask of
    // XDG_RUNTIME_DIR.
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
}

void Home::remove() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing. Setting ZT_JOURNEY_KEEP_HOME
    // leaves the folder in place, and the empty check skips removal when make never ran.
    if (!homePath().empty() && !std::getenv("ZT_JOURNEY_KEEP_HOME")) fs::remove_all(homePath(), error);
}

fs::path Home::path() { return homePath(); }
fs::path Home::data() { return homePath() / ".local/share"; }
fs::path Home::state() { return homePath() / ".local/state"; }
fs::path Home::documents() { return homePath() / "Documents"; }

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// --- exiftool

ExifDump exifDump(const fs::path& file, bool numeric) {
    QProcess tool;
    // -j prints a JSON array with one object per file, -a keeps duplicate tags, and -G1 prefixes
    // each key with its group, for example IPTC:City.
    QStringList arguments{"-j", "-a", "-G1"};
    if (numeric) arguments << "-n";
    tool.start(QStringLiteral("exiftool"), arguments << QString::fromStdString(file.string()));
    // A timeout gives an empty dump. The exit code is not read, so a failed run shows up only as
    // empty output.
    if (!tool.waitForFinished(30000)) return {};
    const QJsonArray all = QJsonDocument::fromJson(tool.readAllStandardOutput()).array();
    return all.isEmpty() ? ExifDump{} : all.first().toObject();
}

QStringList dumpDifferences(const ExifDump& before, const ExifDump& after) {
    // What changes with every write of any file, or with its name.
    static const QSet<QString> fileOwn{"SourceFile",           "System:FileName",         "System:Directory",
                                       "System:FileSize",      "System:FileModifyDate",   "System:FileAccessDate",
                                       "System:FileInodeChangeDate", "System:FilePermissions"};
    // Keys from both dumps are united. value() of a key that one side lacks is undefined, so it
    // compares unequal and the key is listed. Sorting makes the result comparable with a fixed
    // list.
    QSet<QString> keys;
    for (auto it = before.begin(); it != before.end(); ++it) keys.insert(it.key());
    for (auto it = after.begin(); it != after.end(); ++it) keys.insert(it.key());
    QStringList changed;
    for (const QString& key : keys) {
        if (fileOwn.contains(key)) continue;
        if (before.value(key) != after.value(key)) changed << key;
    }
    changed.sort();
    return changed;
}

// --- the fixture

void Journey::SetUp() {
    // The program's singletons (exiftool worker, file logger) are the process's.
    if (programStarted()) GTEST_SKIP() << "each journey runs in a process of its own (ctest runs them so)";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    work_ = Home::path() / ("work-" + name);
    fs::create_directories(work_);
    // Duplicates of the original descriptors, kept so TearDown can put them back after the
    // program's log has taken standard output.
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
}

void Journey::TearDown() {
    if (program_) {
        // Read before the screenshot, so the log is printed only when the test itself failed.
        const bool failed = HasFailure();
        screenshot("journey-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The program is destroyed before the descriptors are restored, so its last messages still
        // go to its log.
        program_.reset();
        // The program's log took standard output: the messages of a failure are in it.
        std::fflush(stdout);
        std::fflush(stderr);
        if (savedOut_ >= 0) ::dup2(savedOut_, STDOUT_FILENO);
        if (savedErr_ >= 0) ::dup2(savedErr_, STDERR_FILENO);
        if (failed) std::printf("---- the program's log ----\n%s---- end of log ----\n", logText().c_str());
    }
    if (savedOut_ >= 0) ::close(savedOut_);
    if (savedErr_ >= 0) ::close(savedErr_);
}

void Journey::startProgram() {
    programStarted() = true;
    // The process is marked first, so even a failed launch keeps later journeys from starting a
    // second program.
    program_ = std::make_unique<ui::Program>();
    program_->launch();
    QWidget* first = program_->currentWindow();
    // Read right after launch: the splash only counts if it is the current, visible window at that
    // moment.
    sawSplash_ = first && first->objectName() == "splashWindow" && first->isVisible();
    ASSERT_TRUE(waitUntil([this] {
        QWidget* window = program_->currentWindow();
        return window && window->objectName() == "mainWindow" && window->isVisible();
    }, 20000)) << "the main window did not show";
    // Until the window manager has framed it, the window is put back to its
    // first frame, whatever its panels asked for meanwhile: a point worked
    // out before then may lie elsewhere once it settles.
    auto* main = dynamic_cast<ui::MainWindowController*>(program_->currentWindow());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitUntil([main] { return !main->frameBeingRestored(); }, 20000)) << "the window's frame never settled";
    QTest::qWait(300);  // the first paint and the panels' posted work
}

DataStoreCore& Journey::dataStore() {
    DataStoreCore* store = program_->dataStore();
    if (!store) std::abort();
    return *store;
}

// Walks every widget of the application, skipping hidden ones and other names, and returns the
// first whose type casts to the requested one. With several visible matches, which one comes first
// is not fixed.
QWidget* Journey::findWidget(const QString& name, const QMetaObject* type) const {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != name || !widget->isVisible()) continue;
        if (type->cast(widget)) return widget;
    }
    return nullptr;
}

bool Journey::waitUntil(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

void Journey::click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    // Clicks the centre of the widget in its own coordinates, then runs 50 ms of events so queued
    // reactions happen before the next step.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    QTest::qWait(50);
}

QPlainTextEdit* Journey::openListEditor(const QString& button) {
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a method that returns a pointer. A
    // missing button then fails inside click.
    EXPECT_TRUE(waitUntil([&] { return galleryGrid() != nullptr; })) << "not in the gallery";
    click(waitFor(button));
    auto* editor = waitFor<QPlainTextEdit>("textEditorView");
    if (editor) editor->setFocus();
    return editor;
}

void Journey::typeInto(QWidget* widget, const QString& text) {
    ASSERT_NE(widget, nullptr);
    widget->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(widget, text);
    QTest::qWait(50);
}

void Journey::retype(QWidget* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    // Ctrl+A selects the whole text so the typed text replaces it, and Return commits it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(100);
}

void Journey::changeSettings(const std::vector<std::pair<QString, bool>>& switches) {
    click(waitFor("settingsButton"));
    QWidget* panel = waitFor("settings");
    ASSERT_NE(panel, nullptr);
    for (const auto& [name, on] : switches) {
        auto* button = findIn<QAbstractButton>(panel, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // A click toggles the switch, so only switches in the other state are clicked; the check
        // afterwards confirms the click took.
        if (button->isChecked() != on) click(button);
        EXPECT_EQ(button->isChecked(), on) << name.toStdString();
    }
    click(findIn(panel, "saveButton"));
    // The panel counts as closed once no visible widget has its name.
    ASSERT_TRUE(waitUntil([this] { return find("settings") == nullptr; })) << "the settings stayed open";
}

void Journey::addFolderThroughSidebar(const fs::path& folder) {
    click(waitFor("addFolderButton"));
    auto* dialog = waitFor<QFileDialog>("addFolderDialog");
    ASSERT_NE(dialog, nullptr);
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameField, nullptr) << "the folder dialog is not Qt's own";
    // The folder is chosen by opening its parent and typing its name; Return then accepts the
    // dialog.
    dialog->setDirectory(QString::fromStdString(folder.parent_path().string()));
    nameField->setText(QString::fromStdString(folder.filename().string()));
    QTest::keyClick(nameField, Qt::Key_Return);
    // The dialog may be deleted once it closes, so it is held through a QPointer and a null
    // pointer counts as closed.
    ASSERT_TRUE(waitUntil([dialog = QPointer<QFileDialog>(dialog)] { return !dialog || !dialog->isVisible(); }))
        << "the folder dialog stayed open";
    // The sidebar row is found by the folder's last path component alone.
    clickFolderRow(QString::fromStdString(folder.filename().string()));
}

void Journey::clickFolderRow(const QString& title) {
    auto* list = waitFor<QAbstractItemView>("foldersList");
    ASSERT_NE(list, nullptr);
    QModelIndex row;
    ASSERT_TRUE(waitUntil([&] {
        // Searches the whole tree below the first row for the first exact title match. The wait
        // lets the model add the row after the dialog closes.
        const auto found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) return false;
        row = found.first();
        return true;
    })) << "no folder row " << title.toStdString();
    // visualRect is in viewport coordinates, so the row is scrolled into view first and the click
    // goes to the viewport.
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row).center());
    QTest::qWait(100);
}

QAbstractItemView* Journey::galleryGrid() const { return find<QAbstractItemView>("imagesCollection"); }

QStringList Journey::shownFiles() const {
    QStringList files;
    QAbstractItemView* grid = galleryGrid();
    if (!grid || !grid->model()) return files;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        files << grid->model()->index(row, 0).data(Qt::DisplayRole).toString();
    return files;
}

QModelIndex Journey::rowOf(const QString& file) const {
    // Returns the first row with that display name. An unknown name gives an invalid index whose
    // data is an invalid QVariant, so hasThumbnail and isUnreadable give false and indicators
    // gives 0.
    QAbstractItemView* grid = galleryGrid();
    if (!grid || !grid->model()) return {};
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QModelIndex index = grid->model()->index(row, 0);
        if (index.data(Qt::DisplayRole).toString() == file) return index;
    }
    return {};
}

bool Journey::hasThumbnail(const QString& file) const {
    const QVariant thumbnail = rowOf(file).data(ui::GalleryModel::ThumbnailRole);
    // A row can hold a null pixmap, so a valid QVariant alone is not enough.
    return thumbnail.isValid() && !thumbnail.value<QPixmap>().isNull();
}

bool Journey::isUnreadable(const QString& file) const {
    return rowOf(file).data(ui::GalleryModel::UnreadableRole).toBool();
}

int Journey::indicators(const QString& file) const { return rowOf(file).data(ui::GalleryModel::DetectorsRole).toInt(); }

bool Journey::waitForShownCount(int count, int ms) {
    return waitUntil([&] { return shownFiles().size() == count; }, ms);
}

void Journey::selectAllFrom(const QString& first) {
    galleryGrid()->setFocus();
    selectFiles({first});
    QTest::keyClick(galleryGrid(), Qt::Key_A, Qt::ControlModifier);
}

void Journey::selectFiles(const QStringList& files) {
    QAbstractItemView* grid = galleryGrid();
    ASSERT_NE(grid, nullptr);
    bool first = true;
    for (const QString& file : files) {
        const QModelIndex index = rowOf(file);
        ASSERT_TRUE(index.isValid()) << "the gallery does not show " << file.toStdString();
        grid->scrollTo(index);
        QTest::qWait(50);
        // The first click replaces the selection and each later one is Ctrl-clicked to add to it.
        // The waits let the scroll and the selection settle.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                          grid->visualRect(index).center());
        QTest::qWait(100);
        first = false;
    }
}

void Journey::screenshot(const std::string& name) {
    QTest::qWait(200);
    const fs::path folder = fs::path(ZT_BINARY_DIR) / "artifacts";
    std::error_code error;
    fs::create_directories(folder, error);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The screen where the program's windows are, dialogs and menus included.
    QRect shown;
    // Takes the union of every visible top-level frame, clipped to the primary screen; with no
    // visible window the whole screen is taken.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) shown = shown.united(window->frameGeometry());
    shown = shown.isEmpty() ? screen->geometry() : shown.intersected(screen->geometry());
    // Window 0 grabs from the screen itself, so dialogs and menus over the windows are in the
    // picture. A failed save is ignored.
    screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
        .save(QString::fromStdString((folder / (name + ".png")).string()));
}

std::string Journey::logText() const {
    std::string text;
    std::error_code error;
    const fs::path logs = Paths::logsFolder();
    // Appends every .txt file in the logs folder in directory order, which is not sorted. An error
    // ends the loop quietly, keeping what was already read.
    for (fs::directory_iterator it(logs, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".txt") continue;
        std::ifstream in(it->path());
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

}  // namespace zt::journey
