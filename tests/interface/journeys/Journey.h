#pragma once
// What every journey needs: a fresh home, the real program started in this
// process, its live widgets found by name, the files read back by the real
// exiftool, and a picture of the last screen kept in the build folder.
#include <QAbstractItemView>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "interface/app/Program.h"

namespace zt::journey {

namespace fs = std::filesystem;

// The temporary home of the process: HOME and every XDG folder inside it.
struct Home {
    static void make();
    static void remove();
    static fs::path path();
    static fs::path data();     // XDG_DATA_HOME
    static fs::path state();    // XDG_STATE_HOME
    static fs::path documents();
};

// The whole content of a file ("" when it cannot be read).
std::string fileBytes(const fs::path& path);

// A field-by-field view of one file as `exiftool -j -a -G1` prints it.
using ExifDump = QJsonObject;
// `numeric`: values as numbers (-n), coordinates in signed degrees.
ExifDump exifDump(const fs::path& file, bool numeric = false);
// "Group:Tag" keys whose values differ or that only one dump holds. The
// file's own times, size and name-derived fields are left out.
QStringList dumpDifferences(const ExifDump& before, const ExifDump& after);

class Journey : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits for its main window.
    void startProgram();
    ui::Program& program() { return *program_; }
    bool sawSplash() const { return sawSplash_; }
    DataStoreCore& dataStore();

    // The visible widget of that name and type, none when there is none.
    template <class W = QWidget>
    W* find(const QString& name) const {
        return qobject_cast<W*>(findWidget(name, &W::staticMetaObject));
    }
    QWidget* findWidget(const QString& name, const QMetaObject* type) const;
    // Waits (running events) until `name` is a visible widget; fails if not.
    template <class W = QWidget>
    W* waitFor(const QString& name, int ms = 10000) {
        W* found = nullptr;
        waitUntil([&] { return (found = find<W>(name)) != nullptr; }, ms);
        EXPECT_NE(found, nullptr) << "no visible widget named " << name.toStdString();
        return found;
    }
    bool waitUntil(const std::function<bool()>& condition, int ms = 10000);
    void click(QWidget* widget);
    void typeInto(QWidget* widget, const QString& text);
    // Replaces a line field's text as a user does: select all, type, Return.
    void retype(QWidget* field, const QString& text);
    // Opens the settings through the toolbar, clicks the switches whose state
    // differs from `on`, and saves.
    void changeSettings(const std::vector<std::pair<QString, bool>>& switches);

    // The visible widget of that name inside `parent`.
    template <class W = QWidget>
    W* findIn(QWidget* parent, const QString& name) const {
        if (!parent) return nullptr;
        for (W* widget : parent->findChildren<W*>(name))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    // The visible widget of that name nearest to `from`: in its parent, else
    // in its grandparent, and so on (the save button of the panel a field is in).
    template <class W = QWidget>
    W* nearest(QWidget* from, const QString& name) const {
        for (QWidget* parent = from ? from->parentWidget() : nullptr; parent; parent = parent->parentWidget())
            if (W* found = findIn<W>(parent, name)) return found;
        return nullptr;
    }

    // Adds `folder` as a root of the sidebar through the add button and its
    // folder dialog, then clicks its row so the gallery shows it.
    void addFolderThroughSidebar(const fs::path& folder);
    // Goes from the gallery to the list editor of that toolbar button and puts
    // the focus in its text; none (with a failure) when it does not open.
    QPlainTextEdit* openListEditor(const QString& button);
    void clickFolderRow(const QString& title);

    // The gallery's grid and what it shows: file names in order, thumbnails
    // and indicator flags by file name.
    QAbstractItemView* galleryGrid() const;
    QStringList shownFiles() const;
    bool hasThumbnail(const QString& file) const;
    bool isUnreadable(const QString& file) const;  // no thumbnail can be made of it
    int indicators(const QString& file) const;  // 0 while unknown
    // Waits until the grid shows exactly `count` files.
    bool waitForShownCount(int count, int ms = 20000);
    // Clicks the first file, then Ctrl-clicks the others.
    void selectFiles(const QStringList& files);
    // Clicks `first`, then selects every shown file with Ctrl+A.
    void selectAllFrom(const QString& first);
    QModelIndex rowOf(const QString& file) const;

    // Keeps a picture of the whole screen as artifacts/<name>.png.
    void screenshot(const std::string& name);
    // The lines of the program's dated log files.
    std::string logText() const;

    fs::path workFolder() const { return work_; }

private:
    std::unique_ptr<ui::Program> program_;
    fs::path work_;
    bool sawSplash_ = false;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

}  // namespace zt::journey
