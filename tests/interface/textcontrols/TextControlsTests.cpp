// The text controls: provenance looks, the token field's typing and
// completion, the search field's once-per-text action and results menu, the
// list box's rows and clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "interface/controls/text/ListBoxController.h"
#include "interface/controls/text/ZVSearchField.h"
#include "interface/controls/text/ZVTextField.h"
#include "interface/controls/text/ZVTextView.h"
#include "interface/controls/text/ZVTokenSourceField.h"

namespace zt::ui {
namespace {

using Names = std::vector<std::string>;

// Empty fixture: the tests share only the executable's application and the colours below.
class TextControls : public ::testing::Test {};

// Three clearly different colours, so each provenance state can be told apart by textColor alone.
const QColor kSaved(10, 10, 10);
const QColor kModified(20, 90, 200);
const QColor kInvalid(200, 30, 30);

TEST_F(TextControls, SourceFieldShowsProvenanceAsColourAndWeight) {
    ZVTextSourceField field;
    field.setText("Lyon");
    // The field's own colour before any provenance colour has been set, kept for comparison after
    // setSource.
    const QColor initial = field.textColor();
    // Nothing set: colours stay, only the weight follows.
    field.setSource(std::nullopt);
    // No source turns the text bold, as it does in the table below once the colours are set.
    EXPECT_TRUE(field.font().bold());
    EXPECT_EQ(field.textColor(), initial);

    field.setSavedColor(kSaved);
    field.setModifiedColor(kModified);
    field.setInvalidColor(kInvalid);
    struct Case {
        std::optional<DataSource> source;
        QColor color;
        bool bold;
    };
    // A user source gives the modified colour in bold, a file source gives the saved colour in
    // normal weight, and no source gives the invalid colour in bold.
    for (const Case& c : {Case{DataSource::user, kModified, true}, Case{DataSource::file, kSaved, false},
                          Case{std::nullopt, kInvalid, true}}) {
        field.setSource(c.source);
        EXPECT_EQ(field.textColor(), c.color);
        EXPECT_EQ(field.font().bold(), c.bold);
        EXPECT_EQ(field.text(), "Lyon");  // the value is not touched
    }
}

TEST_F(TextControls, TextFieldEndsEditingOnReturnAndWhenTheFocusMovesOn) {
    QWidget window;
    auto* field = new ZVTextField(&window);
    auto* other = new ZVTextField(&window);
    window.show();
    // The window is made active so that the focus changes below reach the fields as focus events.
    QApplication::setActiveWindow(&window);
    QSignalSpy ended(field, &ZVTextField::editingEnded);
    field->setFocus();
    // Return ends editing once.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ended.count(), 1);
    // Moving the focus on with the Tab reason ends editing a second time.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ended.count(), 2);
    // A popup taking the focus is not the end of editing.
    field->setFocus();
    // The focus-out is sent by hand with the popup reason instead of opening a real popup.
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(field, &popupOut);
    EXPECT_EQ(ended.count(), 2);
}

TEST_F(TextControls, ControlCharactersAreStrippedFromNames) {
    // Newlines, tabs, carriage returns and the line separator U+2028 are removed wherever they
    // sit, while accented and other non-ASCII letters are kept.
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{{"Ann", "Ann"},
                                                                          {"An\nn", "Ann"},
                                                                          {"\tBob\r\n", "Bob"},
                                                                          {QString("Zo") + QChar(0x2028) + "e", "Zoe"},
                                                                          {"Zoë Ł", "Zoë Ł"}}) {
        EXPECT_EQ(stripControlCharacters(in), out) << in.toStdString();
    }
}

TEST_F(TextControls, HoverLabelsShowFileTextLiterally) {
    // Each text is passed through plainToolTip and then parsed as HTML. The shown text equals the
    // input, so tags, ampersands and entities come out literally.
    for (const QString& text : {QString("<b>Ann</b>"), QString("A & B <img src=x>"), QString("Caf\u00e9 &amp;")}) {
        QTextDocument shown;
        shown.setHtml(plainToolTip(text));
        EXPECT_EQ(shown.toPlainText(), text) << text.toStdString();
    }
    // Token chips, found by the object name token, escape their tool tips in the same way.
    ZVTokenSourceField field;
    field.setTokens(Names{"<i>Eve</i>"}, DataSource::file);
    const QWidget* chip = field.findChild<QWidget*>("token");
    ASSERT_NE(chip, nullptr);
    QTextDocument shown;
    shown.setHtml(chip->toolTip());
    EXPECT_EQ(shown.toPlainText(), "<i>Eve</i>");
}

TEST_F(TextControls, TokenFieldLooksFollowSourceAndTyping) {
    ZVTokenSourceField field;
    field.setSavedColor(kSaved);
    field.setModifiedColor(kModified);
    // An empty field starts with plain squared tokens and an empty list, not an absent one.
    EXPECT_EQ(field.tokenStyle(), ZVTokenSourceField::TokenStyle::plainSquared);
    EXPECT_EQ(field.objectValue(), Names{});

    // A user source gives squared tokens, bold text and the modified colour.
    field.setTokens(Names{"Ann", "Bob"}, DataSource::user);
    EXPECT_EQ(field.tokenStyle(), ZVTokenSourceField::TokenStyle::squared);
    EXPECT_TRUE(field.isBold());
    EXPECT_EQ(field.textColor(), kModified);

    // A file source gives plain squared tokens, normal weight and the saved colour, and the tokens
    // themselves stay.
    field.setTokens(Names{"Ann", "Bob"}, DataSource::file);
    EXPECT_EQ(field.tokenStyle(), ZVTokenSourceField::TokenStyle::plainSquared);
    EXPECT_FALSE(field.isBold());
    EXPECT_EQ(field.textColor(), kSaved);
    EXPECT_EQ(field.objectValue(), (Names{"Ann", "Bob"}));

    // Without a source the style stays plain but the weight turns bold, as in the text field.
    field.setSource(std::nullopt);
    EXPECT_EQ(field.tokenStyle(), ZVTokenSourceField::TokenStyle::plainSquared);
    EXPECT_TRUE(field.isBold());

    // Typing marks the field modified at once.
    field.setTokens(Names{"Ann"}, DataSource::file);
    QSignalSpy edited(&field, &ZVTokenSourceField::tokensEdited);
    QTest::keyClicks(field.input(), "C");
    // tokensEdited fires while typing, before any token is committed.
    EXPECT_GE(edited.count(), 1);
    EXPECT_EQ(field.tokenStyle(), ZVTokenSourceField::TokenStyle::squared);
    EXPECT_TRUE(field.isBold());
    EXPECT_EQ(field.textColor(), kModified);

    // Absent tokens give an absent value, which is distinct from the empty list at the start.
    field.setTokens(std::nullopt, DataSource::file);
    EXPECT_EQ(field.objectValue(), std::nullopt);
}

TEST_F(TextControls, TokenFieldTypingCommasReturnBackspaceAndNoPaste) {
    QWidget window;
    auto* field = new ZVTokenSourceField(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // The field starts with no tokens at all.
    field->setTokens(std::nullopt, DataSource::file);
    QSignalSpy ended(field, &ZVTokenSourceField::editingEnded);
    // A comma commits the text before it and clears the input, so "Ann,Bo" leaves Ann as a token
    // and Bo still being typed.
    QTest::keyClicks(field->input(), "Ann,Bo");
    EXPECT_EQ(field->tokenTexts(), QStringList{"Ann"});
    EXPECT_EQ(field->input()->text(), "Bo");
    // Return commits the remaining text as a token and ends editing once.
    QTest::keyClick(field->input(), Qt::Key_Return);
    EXPECT_EQ(field->tokenTexts(), (QStringList{"Ann", "Bo"}));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(field->objectValue(), (Names{"Ann", "Bo"}));

    // Backspace in an empty input removes the last token.
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    EXPECT_EQ(field->tokenTexts(), QStringList{"Ann"});

    QApplication::clipboard()->setText("Pasted");
    // Ctrl+V puts nothing into the input, so the following Return with an empty input adds no
    // token.
    QTest::keyClick(field->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->input()->text(), "");
    QTest::keyClick(field->input(), Qt::Key_Return);
    EXPECT_EQ(field->tokenTexts(), QStringList{"Ann"});

    // Removing a token by its cross.
    field->removeToken(0);
    // With Ann removed the value is an empty list, not an absent one.
    EXPECT_EQ(field->objectValue(), Names{});
}

TEST_F(TextControls, TokenFieldAsksItsOwnerForCompletionsAndWhatToAdd) {
    QWidget window;
    auto* field = new ZVTokenSourceField(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    std::vector<std::pair<QString, int>> asked;
    // Records each query. The function receives the typed substring and the index where a new
    // token would go, which is 1 here, after Zed.
    field->setCompletionsFunction([&](const QString& substring, int index) {
        asked.emplace_back(substring, index);
        return QStringList{"Anna", "ANDREW"};
    });
    // Maps the objects being added to what is actually added. "#team" becomes "Ann\n", and each
    // object is followed by the index as text.
    field->setShouldAddFunction([](const QStringList& objects, int index) {
        QStringList out;
        for (const QString& o : objects) out << (o == "#team" ? QString("Ann\n") : o) << QString::number(index);
        return out;
    });
    field->setTokens(Names{"Zed"}, DataSource::file);
    QTest::keyClicks(field->input(), "an");
    // One call per typed character: first "a", then "an".
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back(), (std::pair<QString, int>{"an", 1}));
    // Both answers reach the completer as two rows, although neither matches "an" with the same
    // case.
    EXPECT_EQ(field->completer()->completionModel()->rowCount(), 2);

    field->input()->setText("#team");
    // Commits the input through the shouldAdd function. "#team" at index 1 gives "Ann\n" and "1",
    // and the newline is stripped, leaving Ann and 1 after Zed.
    field->tokenizeInput();
    // What the owner answered, control characters stripped.
    EXPECT_EQ(field->tokenTexts(), (QStringList{"Zed", "Ann", "1"}));
}

TEST_F(TextControls, ATokenFieldGoingAwayWithTypedTextInFocusDoesNotCrash) {
    // Made without a parent and shown as its own window, so deleting it tears down an input that
    // still has the focus.
    auto* field = new ZVTokenSourceField;
    field->show();
    QApplication::setActiveWindow(field);
    field->input()->setFocus();
    QTest::keyClicks(field->input(), "zq");
    ASSERT_TRUE(field->input()->hasFocus());
    delete field;  // the input loses the focus while the field's children go
}

TEST_F(TextControls, SearchFieldSendsTheEndOfEditingOncePerText) {
    ZVSearchField field;
    QSignalSpy sent(&field, &ZVSearchField::didEndEditingSearchField);
    field.setText("Paris");
    // The first call with a new text emits the signal and returns true. Calling again with the
    // same text sends nothing.
    EXPECT_TRUE(field.sendEndEditingAction());
    EXPECT_FALSE(field.sendEndEditingAction());
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(field.searchText(), QString("Paris"));
    // A trailing space makes it a different text, so it is sent.
    field.setText("Paris ");
    EXPECT_TRUE(field.sendEndEditingAction());
    field.clearSearch();
    EXPECT_EQ(field.text(), "");
    // After clearSearch the search text is absent, not an empty string.
    EXPECT_FALSE(field.searchText());
    EXPECT_TRUE(field.sendEndEditingAction());  // "" differs from no search
    ASSERT_EQ(sent.count(), 3);
    // The second signal carried the text exactly as typed, trailing space included.
    EXPECT_EQ(sent.at(1).at(0).toString(), "Paris ");
}

TEST_F(TextControls, SearchFieldMenuOfFoundPlaces) {
    ZVSearchField field;
    // Two places, each built only from a city and a country.
    auto lyon = std::make_shared<LocatedPlace>("Lyon", ZVCorvane::corvaneUsingSublocation(
                                                           std::nullopt, std::string("Lyon"), std::nullopt,
                                                           std::string("France"), std::nullopt, nullptr));
    auto lima = std::make_shared<LocatedPlace>("Lima", ZVCorvane::corvaneUsingSublocation(
                                                           std::nullopt, std::string("Lima"), std::nullopt,
                                                           std::string("Peru"), std::nullopt, nullptr));
    // A single result makes no menu, while two results do.
    field.updateResultsMenu({lyon});
    EXPECT_EQ(field.searchMenu(), nullptr);

    field.updateResultsMenu({lyon, lima});
    ASSERT_NE(field.searchMenu(), nullptr);
    ASSERT_EQ(field.searchMenu()->actions().size(), 2);
    // Without a title block each item reads "undefined", and every item carries the tag property
    // 1000.
    EXPECT_EQ(field.searchMenu()->actions()[0]->text(), "undefined");
    for (QAction* item : field.searchMenu()->actions()) EXPECT_EQ(item->property("tag").toInt(), 1000);

    // The title block decides each item's text.
    field.getResultTitleBlock = [](const LocatedPlace& place) { return "in " + place.searchText; };
    field.updateResultsMenu({lyon, lima});
    EXPECT_EQ(field.searchMenu()->actions()[1]->text(), "in Lima");
    // A found name is drawn as it is: "&" is no shortcut mark.
    field.getResultTitleBlock = [](const LocatedPlace& place) { return place.searchText + " & Co"; };
    field.updateResultsMenu({lyon, lima});
    // Read through iconText, which takes shortcut marks out of the action's text. Getting "Lima &
    // Co" back shows the ampersand was kept as a literal character.
    EXPECT_EQ(field.searchMenu()->actions()[1]->iconText(), "Lima & Co");

    std::vector<LocatedPlaceRef> chosen;
    field.searchMenu()->actions()[1]->trigger();  // no block: nothing happens
    field.didSelectResultBlock = [&](const LocatedPlaceRef& place) { chosen.push_back(place); };
    field.searchMenu()->actions()[1]->trigger();
    QAction stray("stray");
    // A menu item that is not one of the results still reaches the selection block, but with no
    // place.
    field.didSelectMenuItem(&stray);
    EXPECT_EQ(chosen, (std::vector<LocatedPlaceRef>{lima, nullptr}));

    // An empty result list removes the menu.
    field.updateResultsMenu({});
    EXPECT_EQ(field.searchMenu(), nullptr);
}

TEST_F(TextControls, ListBoxRowsAndClicks) {
    QWidget window;
    window.resize(300, 200);
    auto* box = new ListBoxController<int>(&window);
    box->resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(box->listTable()->model()->rowCount(), 0);  // an empty list shows no rows

    box->list = {7, 42};
    // The rows are read after reloadData. Without a title function each row shows the value's own
    // description, so 42 shows as "42".
    box->reloadData();
    const QAbstractItemModel* model = box->listTable()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), "42");  // the value's description
    // Setting the title function changes what the existing model shows, with no further reload.
    box->getObjectTitle = [](const int& v) { return "#" + std::to_string(v); };
    EXPECT_EQ(model->index(0, 0).data().toString(), "#7");

    // Without a closure a click does nothing; with one, it is called once and
    // nothing is left selected.
    const QRect row = box->listTable()->visualRect(model->index(1, 0));
    QTest::mouseClick(box->listTable()->viewport(), Qt::LeftButton, {}, row.center());
    std::vector<int> clicked;
    // The block is used under its name as it stands. The second click on the same row reaches it
    // exactly once.
    box->didSelecListItemAtIndexBlock = [&](const int& v) { clicked.push_back(v); };
    QTest::mouseClick(box->listTable()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(clicked, std::vector<int>{42});
    // The click leaves no row selected afterwards.
    EXPECT_FALSE(box->listTable()->selectionModel()->hasSelection());
}

TEST_F(TextControls, PlaceListShowsDescriptionsWithoutATitleFunction) {
    LocatedPlaceListController box;
    auto place = std::make_shared<LocatedPlace>(
        "Home", ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(1, 2, std::nullopt)));
    box.list = {place};
    box.reloadData();
    // With no title function the row shows the place's own description.
    EXPECT_EQ(box.listTable()->model()->index(0, 0).data().toString().toStdString(), place->description());
    // The controller's object name is BoxController.
    EXPECT_EQ(box.objectName(), "BoxController");
}

TEST_F(TextControls, TextViewDefaultsTo24PointSystemFont) {
    ZVTextView view;
    // The view defaults to 24 points in the application font's family.
    EXPECT_EQ(view.font().pointSizeF(), 24.0);
    EXPECT_EQ(view.font().family(), QApplication::font().family());
    view.setFontColor(kModified);
    EXPECT_EQ(view.palette().color(QPalette::Text), kModified);
    // An invalid colour returns the text to the application palette's text colour.
    view.setFontColor(QColor());
    EXPECT_EQ(view.palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
}

}  // namespace
}  // namespace zt::ui
