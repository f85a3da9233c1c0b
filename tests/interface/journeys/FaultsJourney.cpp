// Journey 9: exiftool killed in the middle of a save, and a read-only file.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

namespace {

// The stay-open exiftool child of this process.
pid_t exiftoolChild() {
    // This process's id, as text, is compared with the PPid value of each /proc entry.
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Entries whose names are not all digits, such as "self", are not processes and are
        // skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        std::string ppid;
        // The PPid value starts after the five-character label and any spaces or tabs. For
        // example, "PPid:\t4321" gives "4321".
        while (std::getline(status, line))
            if (line.rfind("PPid:", 0) == 0) ppid = line.substr(line.find_first_not_of(" \t", 5));
        if (ppid != parent) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        // cmdline holds the arguments separated by NUL bytes. Reading the whole file and searching
        // it for both words works no matter where the separators fall.
        std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (command.find("exiftool") != std::string::npos && command.find("-stay_open") != std::string::npos)
            return static_cast<pid_t>(std::stoi(pid));
    }
    // -1 means no matching child was found. The test asserts that the pid is above zero.
    return -1;
}

fs::file_time_type modified(const fs::path& path) {
    std::error_code error;
    // This uses the error_code overload, so an unreadable or missing file does not throw. It
    // yields file_time_type::min() instead, which compares equal on every poll.
    return fs::last_write_time(path, error);
}

QStringList names(int count) {
    QStringList out;
    // The number is padded to two digits with '0': 1 gives "frame-01.jpg" and 20 gives
    // "frame-20.jpg", which matches the name used for the baseline dump.
    for (int i = 1; i <= count; ++i) out << QString("frame-%1.jpg").arg(i, 2, 10, QChar('0'));
    return out;
}

}  // namespace

TEST_F(Journey, ExiftoolKilledMidSaveLeavesEachFileWholeAndTheNextSaveWorks) {
    const fs::path folder = workFolder() / "Burst";
    fs::create_directories(folder);
    const QStringList files = names(20);
    for (const QString& file : files)
        fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / file.toStdString());
    // The baseline is taken before the program touches any copy. Every file that did not get the
    // new description must still match it.
    const ExifDump old = exifDump(folder / "frame-01.jpg");

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(20));
    // The child is looked up only after the folder is shown, once the program has started its
    // stay-open exiftool.
    const pid_t child = exiftoolChild();
    ASSERT_GT(child, 0) << "no exiftool child";

    selectAllFrom(files.first());
    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    retype(findIn<QLineEdit>(inspector, "descriptionField"), "Burst at noon");

    // The save runs on this thread; a watcher kills exiftool once a few files are written.
    std::map<QString, fs::file_time_type> before;
    // Each file's modification time is recorded before the save. The watcher counts a file as
    // written as soon as its time differs from this.
    for (const QString& file : files) before[file] = modified(folder / file.toStdString());
    std::atomic<bool> stop{false};
    std::atomic<int> writtenAtKill{-1};
    // The watcher polls every 300 µs. Once five or more files have changed it sends SIGKILL and
    // records the count it saw; the stop flag ends the loop if that never happens.
    std::thread killer([&] {
        while (!stop) {
            int written = 0;
            for (const QString& file : files)
                if (modified(folder / file.toStdString()) != before[file]) ++written;
            if (written >= 5) {
                ::kill(child, SIGKILL);
                writtenAtKill = written;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    click(findIn(inspector, "saveButton"));
    // The click returns when the save is done. After half a second the watcher is stopped and
    // joined; if it never killed, writtenAtKill stays at -1 and the assertion below fails.
    QTest::qWait(500);
    stop = true;
    killer.join();
    ASSERT_GE(writtenAtKill.load(), 5) << "the save ended before exiftool could be killed";

    // Each file is whole: the old values, or the new description with the rest unchanged.
    int fresh = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const ExifDump now = exifDump(folder / file.toStdString());
        ASSERT_FALSE(now.isEmpty()) << "unreadable after the kill";
        // A file counts as fresh only if its XMP description is new. If so, the IPTC caption and
        // the IFD0 description must carry the same text.
        if (now.value("XMP-dc:Description").toString() == "Burst at noon") {
            ++fresh;
            EXPECT_EQ(now.value("IPTC:Caption-Abstract").toString(), "Burst at noon");
            EXPECT_EQ(now.value("IFD0:ImageDescription").toString(), "Burst at noon");
        } else {
            // Any other file must match the baseline in every key, so each difference is reported
            // as a half write.
            for (const QString& key : dumpDifferences(old, now)) ADD_FAILURE() << "half written: " << key.toStdString();
        }
    }
    // Only the twenty .jpg files may remain; any other file left in the folder fails the test.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().extension(), ".jpg") << "left behind: " << entry.path();
    const QString log = QString::fromStdString(logText());
    EXPECT_TRUE(log.contains("Exiftool: ")) << "the failed writes left no line in the log";

    // The worker restarts exiftool and goes on with the rest; the write in
    // flight is reported failed (its file may hold the new values already) and
    // stays in the gallery, unhidden.
    QTest::qWait(300);
    const QStringList left = shownFiles();
    ASSERT_FALSE(left.isEmpty()) << "no write was reported failed";
    // At most one file can be both fresh and reported failed: the one in flight when exiftool was
    // killed. For example, with 7 fresh files, at most 14 may be left.
    EXPECT_LE(left.size(), 20 - fresh + 1) << left.join(", ").toStdString();

    // The user is told, once, which files were not saved and why.
    auto* message = waitFor<QMessageBox>("saveProblemsMessage");
    ASSERT_NE(message, nullptr) << "the failed writes were not reported to the user";
    EXPECT_EQ(message->text(), QString("%1 of 20 images could not be saved.").arg(left.size()));
    for (const QString& file : left) {
        // Each file must appear in the informative text only while six or fewer failed. Above
        // that, only the detailed text must name every full path.
        EXPECT_TRUE(message->informativeText().contains(file) || left.size() > 6) << file.toStdString();
        EXPECT_TRUE(message->detailedText().contains((folder / file.toStdString()).c_str())) << file.toStdString();
    }
    // The detailed text must not name any file that was saved.
    for (const QString& file : files) {
        if (left.contains(file)) continue;
        EXPECT_FALSE(message->detailedText().contains(file)) << "saved, yet reported: " << file.toStdString();
    }
    screenshot("journey-ExiftoolKilledMidSave-message");
    click(message->button(QMessageBox::Ok));
    ASSERT_TRUE(waitUntil([this] { return find("saveProblemsMessage") == nullptr; })) << "the message stayed open";

    // They stay selected with what was typed: one Save saves them, and a
    // save without a problem says nothing.
    EXPECT_EQ(dataStore().state().active->galleryItems.size(), static_cast<std::size_t>(left.size()));
    // The description typed before the failed save is still in the field, so the second save
    // writes that same text.
    EXPECT_EQ(findIn<QLineEdit>(waitFor("imageInspector"), "descriptionField")->text(), "Burst at noon");
    click(findIn(waitFor("imageInspector"), "saveButton"));
    // After the second save, every file holds the new description, the fresh ones included.
    for (const QString& file : files)
        EXPECT_EQ(exifDump(folder / file.toStdString()).value("XMP-dc:Description").toString(), "Burst at noon")
            << file.toStdString();
    QTest::qWait(300);
    EXPECT_EQ(find("saveProblemsMessage"), nullptr) << "a save that worked was reported as failed";
}

// The permission bits decide, so the file is refused to root as well.
TEST_F(Journey, AReadOnlyFileIsReportedAndTheOthersAreSaved) {
    const fs::path folder = workFolder() / "Locked";
    fs::create_directories(folder);
    for (const char* name : {"open-1.jpg", "locked.jpg", "open-2.jpg"})
        fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", folder / name);
    // The owner, group and others keep only the read bit, so no one has write permission.
    fs::permissions(folder / "locked.jpg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // This baseline is used to check that the failed save left the locked file byte-for-byte
    // unchanged in its metadata.
    const ExifDump old = exifDump(folder / "locked.jpg");

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(3));
    selectFiles({"open-1.jpg", "locked.jpg", "open-2.jpg"});
    QWidget* inspector = waitFor("imageInspector");
    retype(findIn<QLineEdit>(inspector, "descriptionField"), "Kept apart");
    click(findIn(inspector, "saveButton"));
    for (const char* name : {"open-1.jpg", "open-2.jpg"})
        EXPECT_EQ(exifDump(folder / name).value("XMP-dc:Description").toString(), "Kept apart") << name;
    EXPECT_TRUE(dumpDifferences(old, exifDump(folder / "locked.jpg")).isEmpty());
    EXPECT_TRUE(QString::fromStdString(logText()).contains("locked.jpg")) << "no line names the file";

    // One message names the file and says why; it is left open for the picture.
    auto* message = waitFor<QMessageBox>("saveProblemsMessage");
    ASSERT_NE(message, nullptr) << "the read-only file was not reported to the user";
    EXPECT_EQ(message->text(), "1 of 3 images could not be saved.");
    EXPECT_TRUE(message->informativeText().contains("locked.jpg: the file is read-only"))
        << message->informativeText().toStdString();
    EXPECT_TRUE(message->informativeText().contains("The others were saved."));
    // After the save, only the file that failed stays shown in the gallery.
    EXPECT_EQ(shownFiles(), QStringList{"locked.jpg"}) << "the saved images are hidden, the locked one stays";
    screenshot("journey-AReadOnlyFile-message");

    // Its details give the whole path.
    for (QAbstractButton* button : message->buttons())
        if (button->text().startsWith("Show Details")) click(button);
    // With an empty name, findIn returns the first QTextEdit under the message, which is the
    // details view opened just above.
    auto* details = findIn<QTextEdit>(message, {});
    ASSERT_NE(details, nullptr) << "the details did not open";
    EXPECT_TRUE(details->toPlainText().contains((folder / "locked.jpg").c_str())) << details->toPlainText().toStdString();

    // Once the file may be written, one Save saves it with what was typed:
    // it stayed selected, its value kept.
    click(message->button(QMessageBox::Ok));
    ASSERT_TRUE(waitUntil([this] { return find("saveProblemsMessage") == nullptr; }));
    // perm_options::add sets owner_write and leaves the read bits as they were.
    fs::permissions(folder / "locked.jpg", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(findIn<QLineEdit>(waitFor("imageInspector"), "descriptionField")->text(), "Kept apart");
    click(findIn(waitFor("imageInspector"), "saveButton"));
    EXPECT_EQ(exifDump(folder / "locked.jpg").value("XMP-dc:Description").toString(), "Kept apart");
    // Once the locked file is saved too, no image is left shown.
    EXPECT_TRUE(waitForShownCount(0)) << shownFiles().join(", ").toStdString();
    QTest::qWait(300);
    EXPECT_EQ(find("saveProblemsMessage"), nullptr);
}

}  // namespace zt::journey
