/*
 * Unit tests that drive the language-tagging panel inside a PanelHarness: they publish states to
 * the harness's data store and read back the action strings and tracked event names it records.
 * Each test starts from a shown panel with the harness queue drained. selectOneWithRecentPeople
 * publishes one selected gallery item together with settings holding two recent people entries,
 * which enables the apply button and fills the people pop-up. Some actions are sent through the
 * main queue, so the harness must be drained before they can be seen.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "AppLogic/Storage/RecentlyUsedNLTTags.h"
#include "interface/controls/base/Colors.h"
#include "interface/panels/languagetagging/LanguageTaggingPanel.h"
#include "tests/interface/support/PanelHarness.h"

namespace zt::testing {
namespace {

using Strings = std::vector<std::string>;
using ui::LanguageTaggingPanel;

class LanguageTaggingPanelTest : public ::testing::Test {
protected:
    // Draining after show runs any work queued while the panel was being built, before a test
    // makes its first check.
    void SetUp() override {
        panel = std::make_unique<LanguageTaggingPanel>(harness.env);
        panel->show();
        harness.drain();
    }
    void selectOneWithRecentPeople() {
        auto recent = std::make_shared<RecentlyUsedNLTTags>();
        // Two entries, one of them holding two names; the people pop-up goes from 1 item to 3, one
        // more item per entry.
        recent->people = {{"Anna"}, {"Bob", "Cy"}};
        const auto& state = harness.dataStore.state();
        auto item = GalleryItem::make("/photos/a.jpg", nullptr);
        // One item is selected, and the settings are copied with only recentTags replaced, so all
        // other settings carry over.
        harness.publish({.active = std::make_shared<const ActiveData>(nullptr, GalleryItemSet{item}, nullptr, nullptr,
                                                                      nullptr, GalleryItemSet{}),
                         .settings = state.settings->copy({.recentTags = recent})});
    }
    template <class W>
    W* child(const char* name) {
        // Looks the widget up by object name; it is null if no child of that type has that name.
        return panel->findChild<W*>(name);
    }

    PanelHarness harness;
    std::unique_ptr<LanguageTaggingPanel> panel;
};

TEST_F(LanguageTaggingPanelTest, NothingSelectedDisablesTheButtons) {
    EXPECT_FALSE(child<QPushButton>("recognizeButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("applyButton")->isEnabled());
    EXPECT_EQ(child<QComboBox>("popupPeople")->count(), 1);
    selectOneWithRecentPeople();
    EXPECT_TRUE(child<QPushButton>("applyButton")->isEnabled());
    EXPECT_EQ(child<QComboBox>("popupPeople")->count(), 3);
    EXPECT_TRUE(harness.actions.empty());  // drawing state sends nothing
}

// The pop-ups' chevrons are drawn in the theme's named colours: blue with
// values to choose, the dark text colour without.
TEST_F(LanguageTaggingPanelTest, ChevronsTakeTheThemesNamedColours) {
    auto chevronColour = [&](const char* name) {
        // Scans item 0's 16 by 16 icon row by row and returns the first fully opaque pixel; a
        // fully transparent icon gives QRgb{} (0).
        const QImage icon = child<QComboBox>(name)->itemIcon(0).pixmap(16, 16).toImage();
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (icon.pixelColor(x, y).alpha() == 255) return icon.pixelColor(x, y).rgb();
        return QRgb{};
    };
    EXPECT_EQ(chevronColour("popupPeople"), ui::namedColor("MainTextDark", Qt::black).rgb());
    selectOneWithRecentPeople();
    EXPECT_EQ(chevronColour("popupPeople"), ui::namedColor("MainTextBlue", Qt::black).rgb());
    EXPECT_EQ(chevronColour("popupDates"), ui::namedColor("MainTextDark", Qt::black).rgb());
}

TEST_F(LanguageTaggingPanelTest, ReturnAsksForRecognitionWithoutALineBreak) {
    selectOneWithRecentPeople();
    auto* text = panel->textView();
    text->setFocus();
    QTest::keyClicks(text, "Anna in Wien");
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(harness.actions.empty());  // asked after the key event, on the main queue
    harness.drain();
    EXPECT_EQ(harness.actions, Strings{R"(tagging(parseDescription(text: "Anna in Wien")))"});
    EXPECT_EQ(text->toPlainText(), "Anna in Wien");
    EXPECT_TRUE(harness.events.empty());

    harness.actions.clear();
    // Unlike Return, the clicks send their actions without a drain.
    QTest::mouseClick(child<QPushButton>("recognizeButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("applyButton"), Qt::LeftButton);
    EXPECT_EQ(harness.actions, (Strings{R"(tagging(parseDescription(text: "Anna in Wien")))",
                                        "tagging(applyDescription)"}));
    EXPECT_EQ(harness.events, (Strings{"NLT_Recognize", "NLT_ApplyRecognized"}));
}

TEST_F(LanguageTaggingPanelTest, LabelsAndPopupsChooseRecentValues) {
    selectOneWithRecentPeople();
    QTest::mouseClick(child<QWidget>("dateField"), Qt::LeftButton);
    auto* people = child<QComboBox>("popupPeople");
    // Both actions are recorded in order: the date label click first, then the pop-up choice.
    people->activated(2);  // the third item: the second recent entry
    EXPECT_EQ(harness.actions,
              (Strings{"tagging(selectReusedDataForDescription(names: nil, date: Optional(-1), place: nil))",
                       "tagging(selectReusedDataForDescription(names: Optional(1), date: nil, place: nil))"}));
}

TEST_F(LanguageTaggingPanelTest, TypingSurvivesAStateThatCarriesTheSameSentence) {
    selectOneWithRecentPeople();
    auto* text = panel->textView();
    QTest::keyClicks(text, "Anna in Wien");
    const auto& state = harness.dataStore.state();
    // A state whose description carries the same sentence the user typed; publishing it must leave
    // the text box alone.
    auto describe = std::make_shared<const DescribeData>("Anna in Wien", nullptr, std::nullopt, Strings{"Anna"});
    harness.publish({.active = std::make_shared<const ActiveData>(state.active->folder, state.active->galleryItems,
                                                                  describe, nullptr, nullptr, GalleryItemSet{})});
    // 12 is the length of "Anna in Wien", so the cursor is still at the end of the typed text.
    EXPECT_EQ(text->textCursor().position(), 12);  // the cursor did not jump
    EXPECT_EQ(child<QLabel>("peopleField")->text(), "Anna");
}

}  // namespace
}  // namespace zt::testing
