// The small reusable controls wired as a user meets them: focus, clicks that
// pass or not, keys that reach the grid's owner, the attached window's place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include "interface/controls/base/ApplyingState.h"
#include "interface/controls/base/AttachedWindow.h"
#include "interface/controls/base/Buttons.h"
#include "interface/controls/base/CollectionViews.h"
#include "interface/controls/base/FocusAwareTextField.h"
#include "interface/controls/base/ZVEditableView.h"
#include "tests/interface/app/QtTestApp.h"

namespace zt::ui {
namespace {

class ControlsTest : public ::testing::Test {
protected:
    // Every test needs the shared QApplication before it makes any widget.
    void SetUp() override { test::qtTestApp(); }
};

TEST_F(ControlsTest, FocusAwareFieldTellsWhenItTakesAndLosesTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new FocusAwareTextField(&window);
    auto* other = new QPushButton("other", &window);
    layout->addWidget(field);
    layout->addWidget(other);
    std::vector<std::string> calls;
    field->onFocus = [&] { calls.push_back("focus"); };
    field->onUnfocus = [&] { calls.push_back("unfocus"); };
    window.show();
    // Focus events only reach widgets in the active window, so the test waits for activation
    // before moving focus.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Asking for focus a second time must not report it again: one "focus" is expected.
    field->setFocus();
    other->setFocus();
    EXPECT_EQ(calls, (std::vector<std::string>{"focus", "unfocus"}));
}

TEST_F(ControlsTest, EditableViewSwallowsClicksOnItsChildrenWhileNotEditable) {
    ZVEditableView view;
    view.resize(200, 100);
    auto* button = new QPushButton("Save", &view);
    button->setGeometry(10, 10, 80, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto clickButton = [&] {
        // A click goes to whatever child sits at that point, so the target is looked up fresh each
        // time rather than taken to be the button.
        QWidget* target = view.childAt(QPoint(20, 20));
        ASSERT_NE(target, nullptr) << view.width() << "x" << view.height();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&view, QPoint(20, 20)));
    };
    clickButton();
    EXPECT_EQ(clicks, 1);
    view.setEditable(false);
    // While not editable this click does not reach the button; clicks is checked further down and
    // is still 1.
    clickButton();
    // A child added while not editable stays under the cover too.
    auto* late = new QPushButton("Late", &view);
    late->setGeometry(100, 10, 80, 30);
    late->show();
    int lateClicks = 0;
    QObject::connect(late, &QPushButton::clicked, [&] { ++lateClicks; });
    QWidget* target = view.childAt(QPoint(110, 20));
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&view, QPoint(110, 20)));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lateClicks, 0);
    view.setEditable(true);
    // With editing back on, clicks pass through again and the count reaches 2.
    clickButton();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, SpaceInTheGridOpensThePreviewOnceAndOnlyWithoutCommandKeys) {
    KeyCaptureView capture;
    auto* layout = new QVBoxLayout(&capture);
    auto* grid = new ZVCollectionView(&capture);
    layout->addWidget(grid);
    QStandardItemModel model;
    model.appendRow(new QStandardItem("a.jpg"));
    grid->setModel(&model);
    int opened = 0;
    // The capture view gets both the grid it watches and the hook to call.
    capture.grid = grid;
    capture.openPreview = [&] { ++opened; };
    capture.show();
    capture.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&capture));
    grid->setFocus();
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int opens;
    };
    const Case cases[] = {
        {Qt::NoModifier, 1}, {Qt::ShiftModifier, 1}, {Qt::ControlModifier, 0}, {Qt::AltModifier, 0}, {Qt::MetaModifier, 0},
    };
    for (const Case& c : cases) {
        opened = 0;
        QTest::keyClick(grid, Qt::Key_Space, c.modifiers);
        EXPECT_EQ(opened, c.opens) << int(c.modifiers);
    }
    // Without the grid's focus Space does nothing.
    opened = 0;
    // Moving focus off the grid checks that Space only counts while the grid has the focus.
    capture.setFocus();
    QTest::keyClick(&capture, Qt::Key_Space);
    EXPECT_EQ(opened, 0);
}

TEST_F(ControlsTest, RightClickAsksForTheItemsMenuOrNoneOverEmptySpace) {
    ItemMenuCollectionView grid;
    QStandardItemModel model;
    model.appendRow(new QStandardItem("a.jpg"));
    grid.setModel(&model);
    grid.resize(300, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    std::vector<std::optional<int>> asked;
    // Returns no menu, so nothing pops up; the hook only records the row it was asked about, or
    // nullopt.
    grid.menuForItem = [&](ItemMenuCollectionView*, std::optional<QModelIndex> index) -> QMenu* {
        asked.push_back(index ? std::optional<int>(index->row()) : std::nullopt);
        return nullptr;
    };
    const QPoint onItem = grid.visualRect(model.index(0, 0)).center();
    // (290, 290) lies in the 300 x 300 view far below the single row, so it is empty space.
    for (QPoint at : {onItem, QPoint(290, 290)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
        // Sent straight to the viewport, the widget that receives an item view's mouse events.
        QApplication::sendEvent(grid.viewport(), &event);
    }
    EXPECT_EQ(asked, (std::vector<std::optional<int>>{0, std::nullopt}));
}

// The knob shows the owner's choice however it changed: set in code, by a
// click or by the keyboard.
TEST_F(ControlsTest, SwitchKnobAlwaysShowsTheOwnersChoice) {
    ZVSwitcherButton button;
    button.resize(40, 20);
    // The test plays the owner: each click flips the selection, and the knob has to follow.
    QObject::connect(&button, &QAbstractButton::clicked, [&] { button.setSelected(!button.isSelected()); });
    button.show();
    EXPECT_FALSE(button.knobOnRight());
    button.setSelected(true);
    EXPECT_TRUE(button.knobOnRight());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isSelected());
    EXPECT_FALSE(button.knobOnRight());
    button.setFocusPolicy(Qt::StrongFocus);
    button.setFocus();
    // Space on the focused button clicks it, so the owner flips the selection back on.
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_TRUE(button.isSelected());
    EXPECT_TRUE(button.knobOnRight());
}

TEST_F(ControlsTest, SolidButtonIsDimWhenOffAndDeafWhenDisabled) {
    ZVSolidColoredButton button;
    button.resize(16, 16);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.show();
    // Drawn at 0.3 while off and at 1.0 once selected.
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), 0.3);
    button.setSelected(true);
    // The appearance is refreshed after setSelected and before the opacity is read.
    button.updateAppearance();
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), 1.0);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ButtonKeepsItsTextColourAcrossTitleChanges) {
    ZVButton plain("Plain");
    // textColor() is empty when no colour was ever set.
    EXPECT_FALSE(plain.textColor());
    ZVButton coloured("Old");
    coloured.setTextColor(QColor(Qt::red));
    coloured.setTitle("New");
    EXPECT_EQ(coloured.title(), "New");
    // The colour lives in the palette's button text role and survives a title change.
    EXPECT_EQ(coloured.palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::red));
}

TEST_F(ControlsTest, AttachedWindowHangsUnderItsAnchor) {
    QWidget loose;
    // The loose widget has never been shown inside a window, so no attached window is made for it.
    EXPECT_EQ(AttachedWindow::create(&loose, nullptr, QSize(100, 50), false), nullptr) << "not in a window";
    QWidget window;
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(20, 30, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Asking to fit with null content leaves nothing to fit, which gives null.
    EXPECT_EQ(AttachedWindow::create(anchor, nullptr, QSize(100, 50), true), nullptr) << "nothing to fit";
    AttachedWindow* attached = AttachedWindow::create(anchor, nullptr, QSize(100, 50), false);
    ASSERT_NE(attached, nullptr);
    // The window hangs at the anchor's bottom-left in global coordinates: the anchor is 24 high,
    // so y is its top plus 24.
    EXPECT_EQ(attached->geometry().topLeft(), anchor->mapToGlobal(QPoint(0, 24)));
    EXPECT_EQ(attached->size(), QSize(100, 50));
    auto* content = new QWidget;
    content->resize(70, 40);
    // With fit set, the requested 1 x 1 is ignored and the content's 70 x 40 is used.
    AttachedWindow* fitted = AttachedWindow::create(anchor, content, QSize(1, 1), true);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->size(), QSize(70, 40));
    // frameFor adds the gap to y and keeps the size: (5, 7) with 10 gives top-left (5, 17).
    EXPECT_EQ(AttachedWindow::frameFor(QPoint(5, 7), 10, QSize(3, 4)), QRect(5, 17, 3, 4));
}

TEST_F(ControlsTest, StateWrittenIntoAViewNeverComesBackAsAGesture) {
    QListWidget list;
    list.addItems({"a", "b", "c"});
    ApplyingState applying;
    std::vector<int> gestures;
    QObject::connect(&list, &QListWidget::currentRowChanged, [&](int row) {
        // A row change counts as a gesture only while no applying scope is open.
        if (!applying.active()) gestures.push_back(row);
    });
    {
        auto outer = applying.scope();
        {
            auto inner = applying.scope();
            list.setCurrentRow(1);
        }
        list.setCurrentRow(2);
        // Scopes nest: closing the inner one leaves active() true while the outer one lives.
        EXPECT_TRUE(applying.active());
    }
    EXPECT_FALSE(applying.active());
    EXPECT_TRUE(gestures.empty());
    // Once every scope is closed, a change counts again.
    list.setCurrentRow(0);
    EXPECT_EQ(gestures, std::vector<int>{0});
}

}  // namespace
}  // namespace zt::ui
