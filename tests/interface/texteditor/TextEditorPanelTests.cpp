/*
 * Drives each text editor panel (places, people, relationships, GEDCOM) through a PanelHarness
 * that records the actions and events the panel sends and publishes data states to it. Tests type
 * keys, click buttons and publish states, then compare the editor's text with the recorded
 * actions. answerLikeTheStore answers each update action by publishing the list parsed from its
 * text, either at once or on a later event-loop turn, so that rewrites can arrive in the middle of
 * typing. Long lists and GEDCOM files are handled on QThreadPool workers, so tests wait for the
 * global pool and then process events before they check anything.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <fstream>

#include "interface/controls/base/Buttons.h"
#include "interface/panels/texteditor/EditorLogics.h"
#include "interface/panels/texteditor/Gedcom.h"
#include "interface/panels/texteditor/TextEditorPanel.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/TempFolder.h"
#include "tagging/places/ListFiles.h"
#include "tests/interface/support/KeyBurst.h"
#include "tests/interface/support/PanelHarness.h"

namespace zt::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using ui::ListTextView;
using ui::TextEditorPanel;

// Builds a state from base with a new PeopleData made of the given people, GEDCOM names and
// relationships, with its third list empty. It also copies the settings with the contacts lookup
// flag set to contacts. The default is false, so every call without that argument asks for lookup
// off.
DataState withPeople(const DataState& base, Strings people, Strings gedcom = {}, Strings relationships = {},
                     bool contacts = false) {
    return copyWithChanges(
        base,
        {.people = std::make_shared<const PeopleData>(std::move(people), std::move(gedcom), Strings{},
                                                      std::move(relationships)),
         .settings = base.settings->copy({.contactsLookupEnabled = contacts})},
        nullptr);
}

class TextEditorPanelTest : public ::testing::Test {
protected:
    // Makes the panel's editor through the factory and casts it to TextEditorPanel. It shows the
    // editor and drains the harness, so whatever the panel sends on appearing is already recorded
    // when the caller looks.
    std::unique_ptr<TextEditorPanel> show(Panel panel) {
        std::unique_ptr<TextEditorPanel> editor(
            static_cast<TextEditorPanel*>(ui::makeTextEditorPanel(panel, harness.env)));
        editor->show();
        harness.drain();
        return editor;
    }
    // Finds a button by its object name; Qt's findChild gives null when no child has that name.
    QAbstractButton* button(QWidget* panel, const char* name) { return panel->findChild<QAbstractButton*>(name); }
    QString title(QWidget* panel) { return panel->findChild<QLabel*>("descriptionTitle")->text(); }

    PanelHarness harness;
};

// Each editor: its title, what appearing asks for, and what save and Return send.
TEST_F(TextEditorPanelTest, EachEditorSendsItsListActions) {
    // setup holds the actions sent on appearing, save the actions sent by the Save button, and
    // events the events Save records.
    struct Case {
        Panel panel;
        const char* title;
        Strings setup;
        Strings save;
        Strings events;
    };
    const Case cases[] = {
        {Panel::placesEditor, "Custom Places List", {"places(reload)"},
         {R"(places(updatePlaces(placesText: Optional("Lake\n"))))", "places(save)", "settings(finishEditing)"},
         {"TextEditor-SavedData"}},
        {Panel::peopleEditor, "People List", {"people(reloadPeople)"},
         {R"(people(updatePeople(peopleText: Optional("Lake\n"))))", "people(savePeople)", "settings(finishEditing)"},
         {"TextEditor-SavedData"}},
        {Panel::relationshipsEditor, "Relationship Manager", {"people(reloadRelationships)"},
         {R"(people(updateRelationships(relationshipsText: Optional("Lake\n"))))", "people(saveRelationships)",
          "settings(finishEditing)"},
         {"TextEditor-SavedData"}},
        {Panel::gedcomEditor, "GEDCOM Names", {"people(reloadPeople)"},
         {R"(people(updateGedcomPeople(peopleText: Optional("Lake\n"))))", "people(saveGedcomPeople)", "settings(finishEditing)"},
         {"GEDCOM-Update", "GEDCOM-Save", "TextEditor-SavedData"}},
    };
    for (const auto& c : cases) {
        harness.actions.clear();
        harness.events.clear();
        auto editor = show(c.panel);
        EXPECT_EQ(title(editor.get()), c.title);
        EXPECT_EQ(harness.actions, c.setup) << c.title;
        // Only the GEDCOM editor shows the import button, and only the people editor shows the
        // contacts switch.
        EXPECT_EQ(button(editor.get(), "importButton")->isVisible(), c.panel == Panel::gedcomEditor) << c.title;
        EXPECT_EQ(button(editor.get(), "switchButton")->isVisible(), c.panel == Panel::peopleEditor) << c.title;

        harness.actions.clear();
        editor->textView()->setFocus();
        QTest::keyClicks(editor->textView(), "Lake");
        QTest::keyClick(editor->textView(), Qt::Key_Return);
        // Return sends the text without the line break, and the break still goes in.
        ASSERT_EQ(harness.actions.size(), 1u) << c.title;
        // The action sent by Return is the first Save action with its two-character \n escape
        // removed: typing Lake and then Return sends Optional("Lake"), while the text becomes
        // Lake\n.
        std::string update = c.save[0];
        update.replace(update.find("\\n"), 2, "");
        EXPECT_EQ(harness.actions[0], update) << c.title;
        EXPECT_EQ(editor->text(), "Lake\n");

        harness.actions.clear();
        QTest::mouseClick(button(editor.get(), "saveButton"), Qt::LeftButton);
        // Save sends the update with the full text, line break included, followed by the save and
        // finishEditing actions.
        EXPECT_EQ(harness.actions, c.save) << c.title;
        EXPECT_EQ(harness.events, c.events) << c.title;
    }
}

// The button named reloadButton opens the user manual in every editor, and records the help event.
TEST_F(TextEditorPanelTest, HelpOpensTheManualWhateverTheList) {
    auto editor = show(Panel::relationshipsEditor);
    harness.actions.clear();
    QTest::mouseClick(button(editor.get(), "reloadButton"), Qt::LeftButton);
    EXPECT_EQ(harness.actions, Strings{"openUserManual"});
    EXPECT_EQ(harness.events, Strings{"TextEditor-GetHelp"});
}

TEST_F(TextEditorPanelTest, StateFillsTheTextAndAnEqualListLeavesTypingAlone) {
    auto editor = show(Panel::peopleEditor);
    harness.publish(withPeople(harness.dataStore.state(), {"Anna", "Bob"}));
    EXPECT_EQ(editor->text(), "Anna\nBob\n");

    editor->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->textView(), "Cy");
    // Publishing an equal list again leaves the unsaved Cy at the end of the text.
    harness.publish(withPeople(harness.dataStore.state(), {"Anna", "Bob"}));
    EXPECT_EQ(editor->text(), "Anna\nBob\nCy");

    // A different list replaces the whole text, so the unsaved Cy is lost.
    harness.publish(withPeople(harness.dataStore.state(), {"Anna"}));
    EXPECT_EQ(editor->text(), "Anna\n");
}

TEST_F(TextEditorPanelTest, TheListSentAtReturnComingBackLeavesTheCursorOnTheNewLine) {
    auto editor = show(Panel::peopleEditor);
    // The program's store answers the Return at once with the list as typed,
    // before the line break goes in.
    const auto record = harness.env.perform;
    // Wraps the recorder so that the update sent by Return publishes a one-name list while the key
    // is still being handled.
    harness.env.perform = [&](const UserAction& action) {
        record(action);
        if (harness.actions.back() == "people(updatePeople(peopleText: Optional(\"Anna\")))")
            harness.publish(withPeople(harness.dataStore.state(), {"Anna"}));
    };
    editor->textView()->setFocus();
    QTest::keyClicks(editor->textView(), "Anna");
    QTest::keyClick(editor->textView(), Qt::Key_Return);
    QTest::keyClicks(editor->textView(), "Bob");
    // Puts back the plain recorder, so later actions publish nothing.
    harness.env.perform = record;
    // Bob lands after the line break, so the early answer did not move the cursor back onto the
    // Anna line.
    EXPECT_EQ(editor->text(), "Anna\nBob");
}

// The program's store answers an update at once, with the list read from the
// text, and the editor shows it back by its writer: a rewrite arrives while
// the Return key is still being handled, or, `queued`, on a later turn of the
// event loop, after the keys already waiting.
void answerLikeTheStore(PanelHarness& harness, bool queued = false) {
    // Keeps the current recorder and calls it first, so each action is still recorded before any
    // answer is published.
    const auto record = harness.env.perform;
    // record and queued are captured by value because the lambda is stored in the harness and
    // outlives this function; it runs on every later action.
    harness.env.perform = [&harness, record, queued](const UserAction& action) {
        record(action);
        // The state is read at each action, so the lists that an update does not touch are carried
        // over from the last published state.
        const DataState& state = harness.dataStore.state();
        const PeopleData& people = *state.people;
        auto publish = [&](const DataChanges& changes) {
            // A queued publish is drawn on a later event-loop turn, behind any keys already
            // posted.
            if (queued) harness.publishQueued(changes);
            else harness.publish(changes);
        };
        // Publishes a new PeopleData with the three given lists; the third constructor list is
        // always empty here.
        auto withLists = [&](Strings names, Strings gedcom, Strings relationships) {
            publish({.people = std::make_shared<const PeopleData>(std::move(names), std::move(gedcom), Strings{},
                                                                  std::move(relationships))});
        };
        // Only update actions get an answer, and every other action is only recorded. Places are
        // parsed with parsePlacesText. People, GEDCOM names and relationships are all parsed with
        // parsePeopleText.
        if (auto* places = std::get_if<UserAction::places>(&action.value)) {
            if (auto* update = std::get_if<PlacesUserAction::updatePlaces>(&places->action.value))
                publish({.places = std::make_shared<const PlacesData>(parsePlacesText(update->placesText))});
        } else if (auto* list = std::get_if<UserAction::people>(&action.value)) {
            if (auto* u = std::get_if<PeopleUserAction::updatePeople>(&list->action.value))
                withLists(parsePeopleText(u->peopleText), people.peopleGedcom, people.relationships);
            if (auto* u = std::get_if<PeopleUserAction::updateGedcomPeople>(&list->action.value))
                withLists(people.people, parsePeopleText(u->peopleText), people.relationships);
            if (auto* u = std::get_if<PeopleUserAction::updateRelationships>(&list->action.value))
                withLists(people.people, people.peopleGedcom, parsePeopleText(u->relationshipsText));
        }
    };
}

// Lines typed at the end, then a new line opened between the first two: a
// line the list drops ("too short") and a line it rewrites come before it, so
// the rewritten text is shorter or longer than the typed one up to the cursor.
TEST_F(TextEditorPanelTest, AReturnWhoseListComesBackRewrittenKeepsEveryLineWhole) {
    struct Case {
        Panel panel;
        const char* first;
        const char* second;
        const char* dropped;
        const char* middle;
        const char* after;
        std::string shown;  // what Save sends
    };
    const Case cases[] = {
        {Panel::placesEditor, "Old Harbour=53.5,10.0,Pier 3,Hamburg,HH,20457,Germany,DE", "Lake House", "Abc",
         "Quay Side=1.5,2.25", "Dune Park",
         "Old Harbour=53.500000,10.000000,Pier 3,Hamburg,HH,20457,Germany,DE\n"
         "Quay Side=1.500000,2.250000,,,,,,\nDune Park\nLake House\n"},
        {Panel::peopleEditor, "Anna", "Bob", "Q", "Carl", "Dora", "Anna\nCarl\nDora\nBob\n"},
        {Panel::relationshipsEditor, "Mum=Anna", "Dad=Bob", "Q", "Son=Carl", "Aunt=Dora",
         "Mum=Anna\nSon=Carl\nAunt=Dora\nDad=Bob\n"},
        {Panel::gedcomEditor, "Anna Nowak", "Bob Nowak", "Q", "Carl Nowak", "Dora Nowak",
         "Anna Nowak\nCarl Nowak\nDora Nowak\nBob Nowak\n"},
    };
    // Answers come synchronously, so each Return's rewrite replaces the text while that key is
    // still being handled.
    answerLikeTheStore(harness);
    for (const auto& c : cases) {
        auto editor = show(c.panel);
        ListTextView* view = editor->textView();
        view->setFocus();
        QTest::keyClicks(view, c.first);
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, c.second);
        QTest::keyClick(view, Qt::Key_Return);
        // Ctrl+Home and then End put the cursor at the end of the first line, so the next Return
        // opens a line between the first two.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClick(view, Qt::Key_Return);
        // The answer to the Return after this line leaves the line out, so the rewritten text
        // before the cursor is shorter than what was typed.
        QTest::keyClicks(view, c.dropped);
        QTest::keyClick(view, Qt::Key_Return);
        // In the places case this line comes back longer: Quay Side=1.5,2.25 is rewritten as Quay
        // Side=1.500000,2.250000,,,,,, by the time after is typed.
        QTest::keyClicks(view, c.middle);
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, c.after);
        // after has no answer yet but still sits whole after middle. For people the text reads
        // Anna, Carl, Dora, Bob, with Q gone.
        EXPECT_EQ(editor->text(), c.shown) << c.first;

        harness.actions.clear();
        QTest::mouseClick(button(editor.get(), "saveButton"), Qt::LeftButton);
        ASSERT_FALSE(harness.actions.empty());
        // Save's first action carries the whole text, so it has to contain the last typed line.
        EXPECT_NE(harness.actions.front().find(c.after), std::string::npos) << harness.actions.front();
    }
}

// A burst of keys after Return: the list sent at each Return comes back and is
// drawn after the whole burst, and every key typed is still in the editor.
TEST_F(TextEditorPanelTest, KeysTypedInABurstAfterReturnAreAllKept) {
    struct Case {
        Panel panel;
        Strings list;  // shown before the burst
        bool afterFirstLine;  // the burst starts at the end of the first line, else at the end
        const char* burst;
        const char* shown;
    };
    const Case cases[] = {
        {Panel::peopleEditor, {}, false, "\nCora\nDirk\nElsa\nFinn\nGina\nHugo",
         "Cora\nDirk\nElsa\nFinn\nGina\nHugo"},
        {Panel::peopleEditor, {"Anna", "Bob"}, true, "\nCora\nDi", "Anna\nCora\nDi\nBob\n"},
        {Panel::relationshipsEditor, {}, false, "Mum=Anna\nDad=Bob\nSon=Carl", "Mum=Anna\nDad=Bob\nSon=Carl"},
        // A line too short for the list is dropped from the lines it answers.
        {Panel::gedcomEditor, {}, false, "Anna Nowak\nQ\nBob Nowak\nCarl", "Anna Nowak\nBob Nowak\nCarl"},
        // A located place comes back in the writer's form; what follows stays as typed.
        {Panel::placesEditor, {}, false, "Quay Side=1.5,2.25\nLake House\nDune Park=1.5",
         "Quay Side=1.500000,2.250000,,,,,,\nLake House\nDune Park=1.5"},
    };
    // Answers are queued, so each one is drawn only after the keys posted ahead of it.
    answerLikeTheStore(harness, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.burst);
        // Published before show, so the list is the editor's first text.
        harness.publish(withPeople(harness.dataStore.state(), c.list));
        auto editor = show(c.panel);
        ListTextView* view = editor->textView();
        view->setFocus();
        view->moveCursor(QTextCursor::Start);
        // Start and then EndOfLine leave the cursor after the first line, while End leaves it
        // after all the text.
        view->moveCursor(c.afterFirstLine ? QTextCursor::EndOfLine : QTextCursor::End);
        // The whole burst is posted as events before any of them runs, and drain then handles the
        // keys and the queued answers in order.
        postKeys(view, QString::fromUtf8(c.burst));
        harness.drain();
        EXPECT_EQ(editor->text(), c.shown);
        // Typing goes on where the burst ended.
        QTest::keyClicks(view, "x");
        const std::string burst = c.burst;
        // The x is expected right after the last burst line. In the second case that line is Di,
        // found in Anna\nCora\nDi\nBob\n, so the expected text is Anna\nCora\nDix\nBob\n.
        const std::string last = burst.substr(burst.rfind('\n') + 1);
        std::string typed = c.shown;
        typed.insert(typed.find(last) + last.size(), "x");
        EXPECT_EQ(editor->text(), typed);
    }
}

TEST_F(TextEditorPanelTest, ShowingAgainClearsAndRefillsFromTheState) {
    harness.publish(withPeople(harness.dataStore.state(), {}, {}, {"Mum=Anna"}));
    auto editor = show(Panel::relationshipsEditor);
    EXPECT_EQ(editor->text(), "Mum=Anna\n");
    // Typed without saving; hiding and showing again must not keep this text.
    QTest::keyClicks(editor->textView(), "unsaved");
    editor->hide();
    harness.actions.clear();
    editor->show();
    harness.drain();
    // Cleared, then filled again: never an empty editor over a stored list.
    EXPECT_EQ(editor->text(), "Mum=Anna\n");
    // Showing again asks for the relationships once more, and the stored list is drawn again after
    // that.
    EXPECT_EQ(harness.actions, Strings{"people(reloadRelationships)"});
}

TEST_F(TextEditorPanelTest, ALongListIsLaidOutOnAWorkerAndALaterTextWins) {
    auto editor = show(Panel::peopleEditor);
    Strings many;
    // 40000 numbered names make a text at least kLargeText long, which the ASSERT below checks.
    for (int i = 0; i < 40000; ++i) many.push_back("Person " + std::to_string(i));
    const std::string text = ui::linesText(many);
    ASSERT_GE(text.size(), static_cast<std::size_t>(TextEditorPanel::kLargeText));
    // Waits for every pool worker and then runs their queued results on the main thread.
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };

    harness.publish(withPeople(harness.dataStore.state(), many));
    // Until the worker has finished, the editor reports loading and refuses typing.
    EXPECT_TRUE(editor->isLoading());
    EXPECT_TRUE(editor->textView()->isReadOnly());  // no typing into what is about to be replaced
    settle();
    EXPECT_FALSE(editor->isLoading());
    EXPECT_FALSE(editor->textView()->isReadOnly());
    EXPECT_EQ(editor->text(), text);

    // A short list arriving while a long one is still laid out is the one shown.
    harness.publish(withPeople(harness.dataStore.state(), {"Anna"}));
    // A long setText starts a worker layout, and the short setText right after it must win when
    // that worker finishes later.
    many.push_back("Zed");
    editor->setText(ui::linesText(many));
    editor->setText("Bob\n");
    settle();
    EXPECT_EQ(editor->text(), "Bob\n");
}

// The answer to a Return in a long list is laid out on a worker; the keys that
// come meanwhile go into the editor and stay when the list is taken over.
TEST_F(TextEditorPanelTest, KeysTypedWhileALongAnswerIsLaidOutAreKept) {
    Strings many;
    for (int i = 0; i < 40000; ++i) many.push_back("Person " + std::to_string(i));
    harness.publish(withPeople(harness.dataStore.state(), many));
    auto editor = show(Panel::peopleEditor);
    // The first long layout is finished before any key is typed.
    QThreadPool::globalInstance()->waitForDone();
    harness.drain();
    // From here on, answers are queued behind the posted keys.
    answerLikeTheStore(harness, true);
    ListTextView* view = editor->textView();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    // The Return's answer is the long list plus Zed One, so it goes to a worker, and the editor is
    // loading while Zed is already in.
    postKeys(view, "Zed One\nZed");
    harness.drain();
    ASSERT_TRUE(editor->isLoading());
    // Typed while the answer is still being laid out on the worker.
    postKeys(view, " Two");
    harness.drain();
    QThreadPool::globalInstance()->waitForDone();
    harness.drain();
    EXPECT_FALSE(editor->isLoading());
    // Compared in two parts: a failure never prints a diff of the long list.
    const std::string list = ui::linesText(many);
    const auto after = [&] {
        const std::string shown = editor->text();
        EXPECT_EQ(shown.compare(0, list.size(), list), 0) << "the list is not shown whole";
        // Gives only what follows the list. When the shown text is shorter than the list, it gives
        // the text whole, and the compare above has already failed.
        return shown.size() < list.size() ? shown : shown.substr(list.size());
    };
    EXPECT_EQ(after(), "Zed One\nZed Two");
    QTest::keyClicks(view, "!");
    EXPECT_EQ(after(), "Zed One\nZed Two!");
}

TEST_F(TextEditorPanelTest, PlacesAreShownByThePlacesWriter) {
    auto editor = show(Panel::placesEditor);
    std::vector<PlaceRef> places{std::make_shared<Place>("Lake Como")};
    // A place with only a name is written as that name on its own line.
    harness.publish({.places = std::make_shared<const PlacesData>(places)});
    EXPECT_EQ(editor->text(), "Lake Como\n");
}

TEST_F(TextEditorPanelTest, ARefusedListFileIsShownAsTheLineThatSaysWhyAndCannotBeSaved) {
    struct Case {
        Panel panel;
        const char* file;
    };
    for (const Case& c : {Case{Panel::peopleEditor, "Names.txt"}, Case{Panel::gedcomEditor, "GEDCOM.txt"},
                          Case{Panel::relationshipsEditor, "Relationships.txt"},
                          Case{Panel::placesEditor, "Locations.txt"}}) {
        SCOPED_TRACE(c.file);
        const std::string line = std::string(c.file) + " was not loaded: it is larger than 16 MiB";
        // Maps a list file name to the line that says why it was refused.
        const ListRefusals refused{{c.file, line}};
        // Places and people carry the same refusals, so whichever list the panel shows finds its
        // own file.
        harness.publish({.places = std::make_shared<const PlacesData>(std::vector<PlaceRef>{}, refused),
                         .people = std::make_shared<const PeopleData>(Strings{}, Strings{}, Strings{}, Strings{},
                                                                      refused)});
        auto editor = show(c.panel);
        auto* refusal = editor->findChild<QLabel*>("refusalLine");
        EXPECT_TRUE(refusal->isVisible());
        EXPECT_EQ(refusal->text().toStdString(), line);
        EXPECT_TRUE(editor->textView()->isReadOnly());
        EXPECT_FALSE(button(editor.get(), "saveButton")->isEnabled());
        EXPECT_EQ(editor->text(), "");

        // Loaded at a later reload: an editor as ever.
        harness.publish({.places = std::make_shared<const PlacesData>(std::vector<PlaceRef>{}),
                         .people = std::make_shared<const PeopleData>()});
        EXPECT_FALSE(refusal->isVisible());
        EXPECT_FALSE(editor->textView()->isReadOnly());
        EXPECT_TRUE(button(editor.get(), "saveButton")->isEnabled());
    }
}

TEST_F(TextEditorPanelTest, ContactsSwitchSendsAndFollowsTheState) {
    auto editor = show(Panel::peopleEditor);
    auto* toggle = dynamic_cast<ui::ZVButton*>(button(editor.get(), "switchButton"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Enable Contacts Lookup");
    EXPECT_FALSE(toggle->isChecked());
    harness.actions.clear();
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The click only sends the action and does not decide the checked state.
    EXPECT_EQ(harness.actions, Strings{"people(makeContactsLookup(enabled: true))"});
    // A state with lookup off keeps the switch unchecked even after the click.
    harness.publish(withPeople(harness.dataStore.state(), {}, {}, {}, false));
    EXPECT_FALSE(toggle->isChecked());  // the state decides
    harness.actions.clear();
    harness.publish(withPeople(harness.dataStore.state(), {}, {}, {}, true));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(harness.actions.empty());  // state shown is never sent back
}

TEST_F(TextEditorPanelTest, GedcomImportShowsTheNamesWithoutDispatching) {
    TempFolder folder;
    const auto family = folder.path() / "family.ged";
    const auto broken = folder.path() / "broken.ged";
    // Starts with a byte-order mark and uses CRLF. The level-2 NAME is skipped, the bare NAME
    // gives an empty line and the surname-only line gives Kowalski, hence Anna Nowak\n\nKowalski.
    std::ofstream(family, std::ios::binary) << "\xEF\xBB\xBF" "0 HEAD\r\n1 NAME Anna /Nowak/\r\n2 NAME Anka\r\n"
                                               "1 NAME \r\n1 NAME /Kowalski/\r\n0 TRLR\r\n";
    // The name holds a byte sequence that is not valid UTF-8, so parsing this file is refused.
    std::ofstream(broken, std::ios::binary) << "1 NAME Ren\xE9 /Dupont/\n";

    auto editor = show(Panel::gedcomEditor);
    auto* logic = dynamic_cast<ui::GedcomEditorLogic*>(editor->logic());
    ASSERT_TRUE(logic);

    // The dialog is modeless and the import event goes out as soon as it opens.
    QTest::mouseClick(button(editor.get(), "importButton"), Qt::LeftButton);
    auto* dialog = editor->findChild<QFileDialog*>("gedcomImportDialog");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(harness.events, Strings{"GEDCOM-Import"});
    dialog->close();

    harness.actions.clear();
    harness.events.clear();
    // Read on a worker: the names arrive on a later turn of the main thread.
    const auto parse = [&](const fs::path& file) {
        logic->parseGedcomFile(file.string());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    // The text stays empty until the worker's result is processed on the main thread.
    logic->parseGedcomFile(family.string());
    EXPECT_EQ(editor->text(), "");
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->text(), "Anna Nowak\n\nKowalski");
    // An import only fills the editor: no action is sent, and only the parse event is recorded.
    EXPECT_TRUE(harness.actions.empty());
    EXPECT_EQ(harness.events, Strings{"GEDCOM-Parse"});

    // Collects the lines printed while it exists, so the refusal message can be compared.
    PrintLineCapture lines;
    parse(broken);
    // A refused file leaves the text from the earlier import as it was.
    EXPECT_EQ(editor->text(), "Anna Nowak\n\nKowalski");  // unchanged
    EXPECT_EQ(lines.lines(), Strings{"GEDCOM: the file " + broken.string() + " is not UTF-8 text"});
    EXPECT_EQ(harness.events, (Strings{"GEDCOM-Parse", "GEDCOM-Parse"}));
}

TEST_F(TextEditorPanelTest, AGedcomFilePastItsBoundsIsRefusedAndLongNamesAreSkipped) {
    TempFolder folder;
    const auto huge = folder.path() / "huge.ged";
    const auto longName = folder.path() / "long.ged";
    // Sparse: 2 GB on no disk at all.
    std::ofstream(huge, std::ios::binary) << "1 NAME Anna /Nowak/\n";
    // Resizing the file makes it far larger than the 64 MiB import bound named in the message
    // below.
    fs::resize_file(huge, 2'000'000'000);
    {
        std::ofstream out(longName, std::ios::binary);
        // The middle name is 50 million bytes long, so only that name is skipped and counted, and
        // the names around it are kept.
        out << "1 NAME Anna /Nowak/\n1 NAME " << std::string(50'000'000, 'x') << "\n1 NAME Bob\n";
    }

    auto editor = show(Panel::gedcomEditor);
    auto* logic = dynamic_cast<ui::GedcomEditorLogic*>(editor->logic());
    ASSERT_TRUE(logic);
    const auto parse = [&](const fs::path& file) {
        logic->parseGedcomFile(file.string());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    PrintLineCapture lines;
    parse(huge);
    EXPECT_EQ(lines.lines(), Strings{"GEDCOM: the file " + huge.string() + " was not imported: it is larger than 64 MiB"});
    EXPECT_EQ(editor->text(), "");

    lines.clear();
    parse(longName);
    EXPECT_EQ(lines.lines(),
              Strings{"GEDCOM: skipped names longer than 1024 bytes in " + longName.string() + ": 1"});
    EXPECT_EQ(editor->text(), "Anna Nowak\nBob");

    // Names longer than the bound in memory too; one at the bound stays.
    std::size_t skipped = 0;
    const std::string atBound(ui::kMaxGedcomNameBytes, 'y');
    // The optional counter gathers skipped names. A name of exactly kMaxGedcomNameBytes is kept,
    // one byte more is skipped and counted, and the trailing U+2028 ends that last line.
    EXPECT_EQ(ui::gedcomNames("1 NAME " + atBound + "\n1 NAME " + atBound + "z\u2028", &skipped), atBound);
    EXPECT_EQ(skipped, 1u);
}

// Import pressed on a file that is refused: the line that says why stands in
// the editor, which keeps its text and stays editable; a later import that
// brings names takes the line away, as does showing the editor again.
TEST_F(TextEditorPanelTest, ARefusedGedcomImportShowsWhyInTheEditor) {
    TempFolder folder;
    const auto huge = folder.path() / "huge.ged";
    const auto binary = folder.path() / "photo.ged";
    const auto manyNames = folder.path() / "many.ged";
    const auto family = folder.path() / "family.ged";
    std::ofstream(huge, std::ios::binary) << "1 NAME Anna /Nowak/\n";
    fs::resize_file(huge, 2'000'000'000);  // sparse: 2 GB on no disk at all
    // A short binary header, written with its length so that the embedded zero bytes reach the
    // file.
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8";
    std::ofstream(binary, std::ios::binary) << std::string(png, sizeof png - 1);
    {
        std::ofstream out(manyNames, std::ios::binary);
        const std::string line = "1 NAME " + std::string(1000, 'n') + "\n";
        // Writes lines of 1008 bytes until the total is past kMaxListFileBytes plus 1 MiB. Each
        // 1000-byte name stays within the name bound, but together the names go past the list
        // bound.
        for (std::uintmax_t written = 0; written <= kMaxListFileBytes + (1 << 20); written += line.size()) out << line;
    }
    std::ofstream(family, std::ios::binary) << "1 NAME Anna /Nowak/\n";

    auto editor = show(Panel::gedcomEditor);
    auto* logic = dynamic_cast<ui::GedcomEditorLogic*>(editor->logic());
    ASSERT_TRUE(logic);
    auto* refusal = editor->findChild<QLabel*>("refusalLine");
    ASSERT_TRUE(refusal);
    const auto parse = [&](const fs::path& file) {
        logic->parseGedcomFile(file.string());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // Also drains the harness, so any queued state is drawn before the checks.
        harness.drain();
    };
    // Text put in directly, which a refused import must leave untouched.
    editor->textView()->setPlainText("Typed Name\n");
    struct Case {
        fs::path file;
        std::string why;
    };
    for (const Case& c : {Case{huge, " was not imported: it is larger than 64 MiB"}, Case{binary, " is not UTF-8 text"},
                          Case{manyNames, " was not imported: its names come to more than 16 MiB"}}) {
        SCOPED_TRACE(c.file.filename().string());
        PrintLineCapture lines;
        parse(c.file);
        const std::string line = "GEDCOM: the file " + c.file.string() + c.why;
        EXPECT_EQ(lines.lines(), Strings{line});
        EXPECT_TRUE(refusal->isVisible());
        EXPECT_EQ(refusal->text().toStdString(), line);
        // A refused import keeps the text, and editing, saving and importing all stay available.
        EXPECT_EQ(editor->text(), "Typed Name\n");
        EXPECT_FALSE(editor->textView()->isReadOnly());
        EXPECT_TRUE(button(editor.get(), "saveButton")->isEnabled());
        EXPECT_TRUE(button(editor.get(), "importButton")->isEnabled());
        // A state drawn meanwhile does not take the line away.
        harness.publish(withPeople(harness.dataStore.state(), {"Someone"}));
        EXPECT_TRUE(refusal->isVisible());
    }

    parse(family);
    // A successful import replaces the text and hides the refusal line.
    EXPECT_EQ(editor->text(), "Anna Nowak");
    EXPECT_FALSE(refusal->isVisible());

    parse(binary);
    ASSERT_TRUE(refusal->isVisible());
    editor->hide();
    editor->show();
    harness.drain();
    // Showing the editor again clears a refusal line left by an import.
    EXPECT_FALSE(refusal->isVisible());
}

}  // namespace
}  // namespace zt::testing
