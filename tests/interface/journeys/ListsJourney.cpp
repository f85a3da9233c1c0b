// Journey 6: the people list and a GEDCOM import, then a name from each
// completed in the inspector and saved into an image.
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <fstream>

#include "AppLogic/Settings/Settings.h"
#include "tests/interface/journeys/Journey.h"

namespace zt::journey {

namespace {

// The lines of a list file (its last line break dropped).
std::string fileText(const fs::path& path) {
    std::string lines = fileBytes(path);
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
}

}  // namespace

TEST_F(Journey, PeopleFromTheListAndFromAGedcomFileAreCompletedInTheInspector) {
    const fs::path folder = workFolder() / "Family";
    fs::create_directories(folder);
    fs::copy_file(fs::path(ZT_FIXTURES) / "no-metadata.heic", folder / "reunion.heic");
    const fs::path gedcom = workFolder() / "tree.ged";
    std::ofstream(gedcom) << "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Georgette /Hill/\n1 SEX F\n"
                             "0 @I2@ INDI\n1 NAME Émile /Durand/\n0 TRLR\n";

    startProgram();
    const fs::path lists = Settings::Program::settingsFolder();

    // The people list: typed and saved.
    click(waitFor("peopleButton"));
    auto* editor = waitFor<QPlainTextEdit>("textEditorView");
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Alice Martin");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "Bruno Keller");
    click(nearest(editor, "saveButton"));
    EXPECT_TRUE(waitUntil([&] { return fileText(lists / "Names.txt") == "Alice Martin\nBruno Keller"; }))
        << "Names.txt: " << fileText(lists / "Names.txt");
    ASSERT_TRUE(waitUntil([&] { return galleryGrid() != nullptr; })) << "saving did not go back to the gallery";

    // The family tree: imported through the file dialog, then saved.
    click(waitFor("treeButton"));
    click(nearest(waitFor("textEditorView"), "importButton"));
    auto* dialog = waitFor<QFileDialog>("gedcomImportDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(workFolder().string()));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("tree.ged");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find<QPlainTextEdit>("textEditorView") &&
                                       find<QPlainTextEdit>("textEditorView")->toPlainText().contains("Georgette Hill"); }))
        << "the import did not fill the editor";
    EXPECT_EQ(find<QPlainTextEdit>("textEditorView")->toPlainText(), "Georgette Hill\nÉmile Durand");
    EXPECT_TRUE(fileText(lists / "GEDCOM.txt").empty()) << "imported names are kept only when saved";
    click(nearest(find("textEditorView"), "saveButton"));
    EXPECT_TRUE(waitUntil([&] { return fileText(lists / "GEDCOM.txt") == "Georgette Hill\nÉmile Durand"; }))
        << "GEDCOM.txt: " << fileText(lists / "GEDCOM.txt");

    // Saving went back to the gallery: one image, two people completed from the two lists.
    ASSERT_TRUE(waitUntil([&] { return galleryGrid() != nullptr; })) << "the gallery did not come back";
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(1));
    selectFiles({"reunion.heic"});
    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    auto* input = findIn<QLineEdit>(findIn(inspector, "peopleTokensField"), "tokenInput");
    ASSERT_NE(input, nullptr);
    for (const QString& typed : {QString("Ali"), QString("Geo")}) {
        QTest::mouseClick(input, Qt::LeftButton);
        QTest::keyClicks(input, typed);
        QCompleter* completer = input->completer();
        ASSERT_NE(completer, nullptr) << "no completion for the people field";
        ASSERT_TRUE(waitUntil([&] { return completer->popup() && completer->popup()->isVisible(); }))
            << "no completion list for " << typed.toStdString();
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTest::qWait(100);
        QTest::keyClick(input, Qt::Key_Return);
        QTest::qWait(100);
    }
    click(findIn(inspector, "saveButton"));
    QJsonArray subject;
    EXPECT_TRUE(waitUntil([&] {
        subject = exifDump(folder / "reunion.heic").value("XMP-dc:Subject").toArray();
        return !subject.isEmpty();
    })) << "no people written";
    EXPECT_EQ(subject, QJsonArray({"Alice Martin", "Georgette Hill"}));
}

}  // namespace zt::journey
