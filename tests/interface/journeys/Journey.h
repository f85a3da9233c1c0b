#pragma once
// What every journey needs: a fresh home, the real program started in this
// process, its live widgets found by name, the files read back by the real
// exiftool, and a picture of the last screen kept in the build folder.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

// A field-by-field view of one file as `exiftool -j -a -G1` prints it.
using ExifDump = QJsonObject;
ExifDump exifDump(const fs::path& file);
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

    // Makes `folder` the one root in the sidebar and the gallery's folder,
    // through the add button and its folder dialog.
    void addFolderThroughSidebar(const fs::path& folder);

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
