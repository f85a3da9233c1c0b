// What the user reads when a save could not write every image, and how the
// message is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "interface/app/SaveProblems.h"
#include "tests/interface/app/QtTestApp.h"

namespace zt::ui {
namespace {

// Every problem sits under /photos. When written is true, the image was saved but could not be
// renamed or moved, which selects the "saved but not renamed" wording.
FileWriteProblem problem(const std::string& name, const std::string& reason, bool written = false) {
    return {std::filesystem::path("/photos") / name, reason, written};
}

TEST(SaveProblems, TheWordsSayHowManyWhichAndWhy) {
    std::vector<FileWriteProblem> many;
    // Eight failures. The long-list case expects f1 to f6 to be named and the last two summed up
    // as "and 2 more".
    for (int i = 1; i <= 8; ++i) many.push_back(problem("f" + std::to_string(i) + ".jpg", "exiftool stopped answering"));
    struct Case {
        const char* name;
        WriteReport report;
        QString text;
        // Each part must appear after the previous one; absent lists text that must not appear
        // anywhere.
        QStringList informative;  // parts, in order
        QStringList absent;
    } cases[] = {
        {"one of many",
         {20, {problem("frame-06.jpg", "exiftool stopped answering")}},
         "1 of 20 images could not be saved.",
         {"• frame-06.jpg: exiftool stopped answering", "The others were saved."},
         {"Nothing was saved"}},
        {"the only one",
         {1, {problem("locked.jpg", "the file is read-only")}},
         "The image could not be saved.",
         {"• locked.jpg: the file is read-only", "Nothing was saved."},
         {"The others"}},
        {"saved but not renamed",
         {3, {problem("a.jpg", "not renamed or moved: a file of that name is already there", true)}},
         "1 of 3 images was saved but could not be renamed or moved.",
         {"• a.jpg: saved, but not renamed or moved: a file of that name is already there", "Its new details are in the file"},
         {"could not be saved", "Nothing was saved"}},
        {"both kinds",
         {5,
          {problem("a.jpg", "the file is read-only"), problem("b.jpg", "not renamed or moved: a file of that name is already there", true),
           problem("c.jpg", "the file could not be read")}},
         "2 of 5 images could not be saved. 1 other was saved but could not be renamed or moved.",
         {"• a.jpg: the file is read-only", "• b.jpg: saved, but not renamed or moved", "• c.jpg: the file could not be read",
          "The others were saved."},
         {}},
        {"a long list is cut",
         {30, many},
         "8 of 30 images could not be saved.",
         {"• f1.jpg", "• f6.jpg", "• and 2 more (see the details)"},
         {"f7.jpg", "f8.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveProblemsText words = saveProblemsText(c.report);
        EXPECT_EQ(words.text, c.text);
        // Each search starts where the previous part ended, which checks the parts' order as well
        // as their presence.
        qsizetype from = 0;
        for (const QString& part : c.informative) {
            const qsizetype at = words.informative.indexOf(part, from);
            EXPECT_GE(at, 0) << part.toStdString() << " in\n" << words.informative.toStdString();
            if (at >= 0) from = at + part.size();
        }
        for (const QString& part : c.absent) EXPECT_FALSE(words.informative.contains(part)) << part.toStdString();
        // The details hold every file by its full path.
        for (const FileWriteProblem& p : c.report.problems)
            EXPECT_TRUE(words.details.contains(QString::fromStdString(p.file.string()))) << p.file;
    }
}

TEST(SaveProblems, OneMessageAtATimeThatBlocksNothingAndShowsNamesAsTheyAre) {
    test::qtTestApp();
    QWidget window;
    window.show();
    const WriteReport first{2, {problem("one.jpg", "the file is read-only")}};
    const WriteReport second{2, {problem("<b>two.jpg", "the file is read-only")}};
    // The QPointer becomes null if the first box is deleted, so the check below accepts the box
    // being either deleted or hidden.
    QPointer<QMessageBox> old = showSaveProblems(&window, first);
    QMessageBox* box = showSaveProblems(&window, second);
    QApplication::processEvents();
    // Runs any pending deleteLater calls so that a replaced box is gone before the visible boxes
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(!old || !old->isVisible()) << "the older message stayed";
    const auto shown = window.findChildren<QMessageBox*>("saveProblemsMessage");
    // Exactly one box with this object name may remain visible after two reports, so the second
    // replaces the first.
    ASSERT_EQ(std::count_if(shown.begin(), shown.end(), [](QMessageBox* b) { return b->isVisible(); }), 1);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    // The object name Qt's QMessageBox gives its informative label.
    auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    // The markup in the file name shows as typed, because the label uses plain text.
    EXPECT_TRUE(informative->text().contains("<b>two.jpg"));
    box->close();
}

}  // namespace
}  // namespace zt::ui
