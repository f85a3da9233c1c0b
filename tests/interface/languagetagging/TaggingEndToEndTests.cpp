// The panel over the real data reducer, text-recognition engine and gazetteer.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "interface/panels/languagetagging/LanguageTaggingPanel.h"
#include "platform/qt/QtMainQueue.h"
#include "tests/AppLogic/DataCases/RealEngineCases.h"
#include "tests/interface/support/KeyBurst.h"
#include "tests/interface/support/PanelHarness.h"

namespace zt::testing {
namespace {

using Names = std::vector<std::string>;

// Types any text, one key event a character (QTest's key clicks take ASCII only).
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

TEST_F(RealEngineCasesTest, TypedSentenceIsRecognisedAndAppliedToTheSelectedImage) {
    ASSERT_NO_FATAL_FAILURE(startWithRealEngine());

    ui::PanelEnvironment env;
    std::vector<std::string> events;
    // What the user-intent interpreter does with the panel's two intents.
    env.perform = [this](const UserAction& action) {
        const auto& tagging = std::get<UserAction::tagging>(action.value).action;
        if (auto* parse = std::get_if<TaggingUserAction::parseDescription>(&tagging.value)) {
            dispatch(DataAction::initiateImageDescriptionParsing{parse->text});
        } else if (std::holds_alternative<TaggingUserAction::applyDescription>(tagging.value)) {
            dispatch(DataAction::applyImageDescription{});
        }
    };
    env.trackEvent = [&events](const std::string& name) { events.push_back(name); };
    env.dataStore = &store();
    env.mainQueue = queue.get();

    ui::LanguageTaggingPanel panel(env);
    panel.show();
    queue->drain();
    panel.textView()->setFocus();
    typeText(panel.textView(), QString::fromUtf8("Anna and Bob in Krak\u00f3w on 4 July 2019"));
    QTest::keyClick(panel.textView(), Qt::Key_Return);
    ASSERT_TRUE(queue->drainUntil([&] { return state().active->describe != nullptr; }, 30000));
    queue->drain();

    const auto describe = state().active->describe;
    EXPECT_EQ(panel.findChild<QLabel*>("dateField")->text().toStdString(), describe->formattedDate().value());
    EXPECT_EQ(panel.findChild<QLabel*>("peopleField")->text(), "Anna, Bob");
    ASSERT_TRUE(describe->place);
    EXPECT_EQ(panel.findChild<QLabel*>("locationField")->text().toStdString(), describe->place->searchText);
    EXPECT_TRUE(panel.findChild<QLabel*>("locationField")->text().startsWith("Krak"));

    // Kept as a build artefact: what the user sees after recognition.
    panel.resize(900, 200);  // about the bottom of the gallery scene
    QDir().mkpath(ZT_BINARY_DIR "/screenshots");
    panel.grab().save(ZT_BINARY_DIR "/screenshots/languageTagging.png");

    QTest::mouseClick(panel.findChild<QPushButton*>("applyButton"), Qt::LeftButton);
    const auto& metadata = *edited()->metadata();
    EXPECT_EQ(metadata.describe, "Anna and Bob in Krak\u00f3w on 4 July 2019");
    EXPECT_EQ(metadata.people, (Names{"Anna", "Bob"}));
    EXPECT_EQ(metadata.date, describe->date);
    ASSERT_TRUE(metadata.place);
    EXPECT_EQ(metadata.place->countryCode, "PL");
    EXPECT_EQ(events, Names{"NLT_ApplyRecognized"});
}

// Keys that arrive while the sentence sent at Return is being recognised,
// with the program's main queue: the recognition drawn later keeps them.
TEST_F(RealEngineCasesTest, KeysTypedWhileTheSentenceIsRecognisedStay) {
    auto mainQueue = std::make_shared<QtMainQueue>();
    ASSERT_NO_FATAL_FAILURE(startWithRealEngine("en", mainQueue));

    ui::PanelEnvironment env;
    std::vector<std::string> sent;
    std::function<void()> whileRecognising;
    env.perform = [&](const UserAction& action) {
        const auto& tagging = std::get<UserAction::tagging>(action.value).action;
        if (auto* parse = std::get_if<TaggingUserAction::parseDescription>(&tagging.value)) {
            sent.push_back(parse->text);
            if (whileRecognising) std::exchange(whileRecognising, nullptr)();
            dispatch(DataAction::initiateImageDescriptionParsing{parse->text});
        }
    };
    env.trackEvent = [](const std::string&) {};
    env.dataStore = &store();
    env.mainQueue = mainQueue.get();

    ui::LanguageTaggingPanel panel(env);
    panel.show();
    QCoreApplication::processEvents();
    QPlainTextEdit* text = panel.textView();
    text->setFocus();
    // Keys already waiting after the Return, and more that come in while the
    // program works on it.
    whileRecognising = [&] { postKeys(text, " and Bob"); };
    postKeys(text, "Anna in Wien\n on 4 July");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().active->describe != nullptr; }, 30000));
    QTest::qWait(50);
    EXPECT_EQ(text->toPlainText().toStdString(), "Anna in Wien on 4 July and Bob") << "sent: " << sent.front();
    EXPECT_EQ(panel.findChild<QLabel*>("peopleField")->text().toStdString(), "Anna");

    // Return again: the whole sentence is recognised and the box keeps it.
    postKeys(text, "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().active->describe->text == text->toPlainText().toStdString(); },
                                30000));
    QTest::qWait(50);
    EXPECT_EQ(text->toPlainText().toStdString(), "Anna in Wien on 4 July and Bob");
    EXPECT_EQ(panel.findChild<QLabel*>("peopleField")->text().toStdString(), "Anna, Bob");
}

}  // namespace
}  // namespace zt::testing
