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
#include "tests/interface/support/KeyBurst.h"

namespace zt::journey {

namespace {

// The lines of a list file (its last line break dropped).
std::string fileText(const fs::path& path) {
    // Only one final line break is dropped, so a file ending in a break compares equal to the
    // typed lines. A missing file reads as an empty string.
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
    // GEDCOM marks surnames between slashes; the editor is expected to show them as plain names,
    // the second one with a non-ASCII initial.
    std::ofstream(gedcom) << "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Georgette /Hill/\n1 SEX F\n"
                             "0 @I2@ INDI\n1 NAME Émile /Durand/\n0 TRLR\n";

    startProgram();
    // The list files are read straight from the settings folder to check what each editor saved.
    const fs::path lists = Settings::Program::settingsFolder();

    // The people list: typed and saved.
    click(waitFor("peopleButton"));
    auto* editor = waitFor<QPlainTextEdit>("textEditorView");
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Ctrl+A first, so the typed lines replace whatever the editor held.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Alice Martin");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "Bruno Keller");
    // nearest picks the save button of the panel holding the editor, not another visible save
    // button.
    click(nearest(editor, "saveButton"));
    EXPECT_TRUE(waitUntil([&] { return fileText(lists / "Names.txt") == "Alice Martin\nBruno Keller"; }))
        << "Names.txt: " << fileText(lists / "Names.txt");
    ASSERT_TRUE(waitUntil([&] { return galleryGrid() != nullptr; })) << "saving did not go back to the gallery";

    // The family tree: imported through the file dialog, then saved.
    click(waitFor("treeButton"));
    click(nearest(waitFor("textEditorView"), "importButton"));
    auto* dialog = waitFor<QFileDialog>("gedcomImportDialog");
    ASSERT_NE(dialog, nullptr);
    // As with folders, the file is picked by setting its directory and typing its name; Return
    // accepts.
    dialog->setDirectory(QString::fromStdString(workFolder().string()));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("tree.ged");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find<QPlainTextEdit>("textEditorView") &&
                                       find<QPlainTextEdit>("textEditorView")->toPlainText().contains("Georgette Hill"); }))
        << "the import did not fill the editor";
    EXPECT_EQ(find<QPlainTextEdit>("textEditorView")->toPlainText(), "Georgette Hill\nÉmile Durand");
    // Before the save the list file must still read empty; a file not yet written reads empty too.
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
    // Each prefix is typed and the completion popup awaited. Down picks its first entry, Return
    // takes it, and the Return into the field turns the text into a token. Ali comes from the
    // people list, Geo from the imported tree.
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
        // exiftool is polled until the saved file carries a subject array.
        subject = exifDump(folder / "reunion.heic").value("XMP-dc:Subject").toArray();
        return !subject.isEmpty();
    })) << "no people written";
    // Both completed names, in the order they were entered.
    EXPECT_EQ(subject, QJsonArray({"Alice Martin", "Georgette Hill"}));
}

// Each list editor through the real store and its list file: lines typed at
// the end, then a line opened between the first two after a line the list
// drops and one its writer rewrites, then saved.
TEST_F(Journey, EachListEditorKeepsEveryLineItsWriterRewrites) {
    struct Case {
        const char* button;
        const char* file;
        QStringList typed;  // first, second, dropped, middle, after
        std::string saved;
    };
    // Trace for peopleButton: Anna and Bob are typed, each with Return, and Return then opens a
    // line after Anna. Q, Carl and Dora follow, so the editor reads Anna, Q, Carl, Dora, Bob, and
    // the file keeps all but Q. For places, coordinates come back with six decimals, and a name
    // with only coordinates gets six empty fields.
    const Case cases[] = {
        {"placesButton", "Locations.txt",
         {"Old Harbour=53.5,10.0,Pier 3,Hamburg,HH,20457,Germany,DE", "Lake House", "Abc", "Quay Side=1.5,2.25",
          "Dune Park"},
         "Old Harbour=53.500000,10.000000,Pier 3,Hamburg,HH,20457,Germany,DE\n"
         "Quay Side=1.500000,2.250000,,,,,,\nDune Park\nLake House"},
        {"peopleButton", "Names.txt", {"Anna", "Bob", "Q", "Carl", "Dora"}, "Anna\nCarl\nDora\nBob"},
        {"relationshipsButton", "Relationships.txt", {"Mum=Anna", "Dad=Bob", "Q", "Son=Carl", "Aunt=Dora"},
         "Mum=Anna\nSon=Carl\nAunt=Dora\nDad=Bob"},
        {"treeButton", "GEDCOM.txt", {"Anna Nowak", "Bob Nowak", "Q", "Carl Nowak", "Dora Nowak"},
         "Anna Nowak\nCarl Nowak\nDora Nowak\nBob Nowak"},
    };
    startProgram();
    const fs::path lists = Settings::Program::settingsFolder();
    // All four editors run in one program; openListEditor expects the gallery, so each save must
    // lead back to it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* editor = openListEditor(c.button);
        ASSERT_NE(editor, nullptr);
        // Ends the line with Return only when asked, so the last line has no trailing break.
        auto line = [&](const QString& text, bool end) {
            QTest::keyClicks(editor, text);
            if (end) QTest::keyClick(editor, Qt::Key_Return);
        };
        line(c.typed[0], true);
        line(c.typed[1], true);
        // Ctrl+Home then End puts the cursor at the end of the first line, so the Return that
        // follows opens an empty line between the first two.
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Return);
        line(c.typed[2], true);
        line(c.typed[3], true);
        line(c.typed[4], false);
        click(nearest(editor, "saveButton"));
        EXPECT_TRUE(waitUntil([&] { return fileText(lists / c.file) == c.saved; }))
            << c.file << ": " << fileText(lists / c.file);
    }
    screenshot("journey-list-editors");
}

// A burst of keys after Return, in each list editor and in the free-text box:
// the store's answers are drawn after keys that were already waiting, and
// every key is in the editor and, saved, in the list file.
TEST_F(Journey, AKeyBurstAfterReturnIsKeptInEveryListEditorAndTheFreeTextBox) {
    struct Case {
        const char* button;
        const char* file;
        const char* burst;
        std::string saved;
    };
    // The editor text is checked against the same string as the file. A line the store drops, like
    // Q in the tree case, must already be gone from the editor, and places must already show
    // rewritten.
    const Case cases[] = {
        {"peopleButton", "Names.txt", "\nCora\nDirk\nElsa\nFinn\nGina\nHugo", "Cora\nDirk\nElsa\nFinn\nGina\nHugo"},
        {"placesButton", "Locations.txt", "Quay Side=1.5,2.25\nLake House\nDune Park",
         "Quay Side=1.500000,2.250000,,,,,,\nLake House\nDune Park"},
        {"relationshipsButton", "Relationships.txt", "Mum=Anna\nDad=Bob\nSon=Carl", "Mum=Anna\nDad=Bob\nSon=Carl"},
        {"treeButton", "GEDCOM.txt", "Anna Nowak\nQ\nBob Nowak\nCarl Nowak", "Anna Nowak\nBob Nowak\nCarl Nowak"},
    };
    const fs::path folder = workFolder() / "Burst";
    fs::create_directories(folder);
    fs::copy_file(fs::path(ZT_FIXTURES) / "no-metadata.heic", folder / "one.heic");
    startProgram();
    const fs::path lists = Settings::Program::settingsFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* editor = openListEditor(c.button);
        ASSERT_NE(editor, nullptr);
        // The whole burst is handed over at once, then 200 ms of events run before the text is
        // read.
        zt::testing::postKeys(editor, QString::fromUtf8(c.burst));
        QTest::qWait(200);
        EXPECT_EQ(editor->toPlainText().toStdString(), c.saved);
        click(nearest(editor, "saveButton"));
        EXPECT_TRUE(waitUntil([&] { return fileText(lists / c.file) == c.saved; }))
            << c.file << ": " << fileText(lists / c.file);
    }

    // The free-text box: keys that come while the sentence sent at Return is
    // being recognised stay when the recognition is drawn.
    ASSERT_TRUE(waitUntil([&] { return galleryGrid() != nullptr; }));
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(1));
    selectFiles({"one.heic"});
    QWidget* panel = waitFor("languageTagging");
    ASSERT_NE(panel, nullptr);
    auto* text = findIn<QPlainTextEdit>(panel, "taggingTextView");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    // Only the first part ends in a line break. The second part is posted after it and must
    // survive when the recognition is drawn.
    zt::testing::postKeys(text, "Anna Nowak in Porto\n");
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();  // the Return's request goes out
    zt::testing::postKeys(text, " with Bob");
    // The wait ends once the store holds a recognition; 200 ms more let it be drawn before the
    // text is compared.
    EXPECT_TRUE(waitUntil([&] { return dataStore().state().active->describe != nullptr; })) << "nothing recognised";
    QTest::qWait(200);
    EXPECT_EQ(text->toPlainText().toStdString(), "Anna Nowak in Porto with Bob")
        << "recognised: " << dataStore().state().active->describe->text;
    screenshot("journey-key-burst");
}

}  // namespace zt::journey

namespace zt::journey {

// A place stored without coordinates is offered in the inspector's list; the
// choice is looked up, replaces its line in the places file and goes into the
// edited image, which saving writes.
TEST_F(Journey, AStoredPlaceWithoutCoordinatesIsResolvedSavedAndPutIntoTheImage) {
    const fs::path folder = workFolder() / "Trip";
    fs::create_directories(folder);
    fs::copy_file(fs::path(ZT_FIXTURES) / "xmp-only-keywords.jpg", folder / "square.jpg");
    const fs::path lists = Settings::Program::settingsFolder();
    fs::create_directories(lists);
    // Written before the program starts; the second line is a name with no coordinates.
    std::ofstream(lists / "Locations.txt")
        << "Old Harbour=43.2965,5.3698,Vieux-Port,Marseille,Provence,,France,FR\nKrak\u00f3w\n";

    startProgram();
    addFolderThroughSidebar(folder);
    ASSERT_TRUE(waitForShownCount(1));
    selectFiles({"square.jpg"});
    QWidget* inspector = waitFor("imageInspector");
    ASSERT_NE(inspector, nullptr);
    click(findIn(inspector, "predefinedLocationButton"));
    auto* table = waitFor<QAbstractItemView>("listTable");
    ASSERT_NE(table, nullptr);
    QStringList offered;
    // Column 0 of each row, in file order, so Kraków is row 1.
    for (int row = 0; row < table->model()->rowCount(); ++row) offered << table->model()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{"Old Harbour", QString::fromUtf8("Krak\u00f3w")}));
    screenshot("journey-stored-places");
    const QModelIndex krakow = table->model()->index(1, 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(krakow).center());

    auto* city = findIn<QLineEdit>(inspector, "cityField");
    ASSERT_NE(city, nullptr);
    // The lookup may take a while, hence 30 s for the city to reach the inspector's field.
    EXPECT_TRUE(waitUntil([&] { return city->text() == QString::fromUtf8("Krak\u00f3w"); }, 30000))
        << "city: " << city->text().toStdString();
    std::string places;
    EXPECT_TRUE(waitUntil([&] {
        places = fileText(lists / "Locations.txt");
        // The Kraków line must gain coordinates, with its latitude starting at 50.
        return places.find("Krak\u00f3w=50.") != std::string::npos;
    })) << "Locations.txt: " << places;
    // rfind from position 0 matches only at the start, so this checks that Old Harbour stays the
    // first line, rewritten with six decimals.
    EXPECT_EQ(places.rfind("Old Harbour=43.296500,5.369800,Vieux-Port,Marseille,Provence,,France,FR\n", 0), 0u)
        << places;

    click(findIn(inspector, "saveButton"));
    ExifDump after;
    // Polls until the saved file has a city. The numeric dump then gives the latitude in signed
    // degrees, checked within 0.1 of 50.06.
    EXPECT_TRUE(waitUntil([&] {
        after = exifDump(folder / "square.jpg");
        return after.contains("IPTC:City");
    })) << "nothing written";
    EXPECT_EQ(after.value("IPTC:City").toString(), QString::fromUtf8("Krak\u00f3w"));
    const ExifDump numbers = exifDump(folder / "square.jpg", true);
    EXPECT_NEAR(numbers.value("Composite:GPSLatitude").toDouble(), 50.06, 0.1);
}

}  // namespace zt::journey
