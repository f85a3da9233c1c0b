/*
 * Builds the sidebar button and the five scene buttons from kSceneButtons, and turns each click
 * into a toolbar action and an analytics event. Check states come only from the newest window
 * state the interface store pushes: the constructor subscribes, records each new state in
 * interface_ and queues it on draw_, whose callback runs draw(). clicked() redraws before it sends
 * the action, so a click never leaves its own toggle showing. buttons_ holds the scene buttons in
 * table order, and button() and draw() both rely on buttons_[i] belonging to kSceneButtons[i].
 */
#include "interface/panels/toolbar/ToolbarPanel.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace zt::ui {

namespace {

// One table row: the action the button stands for, its object name, and its text and tooltip left
// untranslated here; they are marked with the ToolbarPanel context so tr() in the constructor can
// find them.
struct SceneButton {
    ToolbarButton button;
    const char* objectName;
    const char* text;
    const char* toolTip;
};

// The scene buttons in their order; the sidebar button stands apart.
const SceneButton kSceneButtons[] = {
    {ToolbarButton::relationships, "relationshipsButton", QT_TRANSLATE_NOOP("ToolbarPanel", "Relationships"),
     QT_TRANSLATE_NOOP("ToolbarPanel", "Edit the list of relationships")},
    {ToolbarButton::people, "peopleButton", QT_TRANSLATE_NOOP("ToolbarPanel", "People"),
     QT_TRANSLATE_NOOP("ToolbarPanel", "Edit the list of people")},
    {ToolbarButton::gedcom, "treeButton", QT_TRANSLATE_NOOP("ToolbarPanel", "Family Tree"),
     QT_TRANSLATE_NOOP("ToolbarPanel", "Import names from a GEDCOM family tree")},
    {ToolbarButton::places, "placesButton", QT_TRANSLATE_NOOP("ToolbarPanel", "Places"),
     QT_TRANSLATE_NOOP("ToolbarPanel", "Edit the list of places")},
    {ToolbarButton::settings, "settingsButton", QT_TRANSLATE_NOOP("ToolbarPanel", "Settings"),
     QT_TRANSLATE_NOOP("ToolbarPanel", "Backups, renaming and image types")},
};

}  // namespace

// The gallery has no button, so while it is active draw() leaves every scene button unchecked. The
// final nullopt is reached only by a value outside the listed scenes.
std::optional<ToolbarButton> toolbarButtonForScene(UIScene scene) {
    switch (scene) {
    case UIScene::gallery: return std::nullopt;
    case UIScene::people: return ToolbarButton::people;
    case UIScene::gedcom: return ToolbarButton::gedcom;
    case UIScene::relationships: return ToolbarButton::relationships;
    case UIScene::places: return ToolbarButton::places;
    case UIScene::settings: return ToolbarButton::settings;
    }
    return std::nullopt;
}

// Each button has a fixed event name; the empty string is returned only for a value outside the
// listed buttons.
const char* toolbarEventName(ToolbarButton button) {
    switch (button) {
    case ToolbarButton::relationships: return "ToolBar-ClickedRelationshipManager";
    case ToolbarButton::people: return "ToolBar-ClickedPeopleButton";
    case ToolbarButton::gedcom: return "ToolBar-ClickedGedcom";
    case ToolbarButton::places: return "ToolBar-ClickedPlaces";
    case ToolbarButton::settings: return "ToolBar-ClickedSettings";
    case ToolbarButton::sidebar: return "ToolBar-ClickedHideSideBar";
    }
    return "";
}

ToolbarPanel::ToolbarPanel(PanelEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName("toolbarPanel");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    // Every button is checkable so it can show state, and takes focus by Tab only.
    auto makeButton = [this](const char* objectName, const QString& text, const QString& toolTip) {
        auto* button = new QToolButton(this);
        button->setObjectName(objectName);
        button->setText(text);
        button->setToolTip(toolTip);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    };

    sidebarButton_ = makeButton("sidebarButton", tr("Sidebar"), tr("Show or hide the folders sidebar"));
    connect(sidebarButton_, &QToolButton::clicked, this, [this] { clicked(ToolbarButton::sidebar); });
    layout->addWidget(sidebarButton_);
    // The stretch keeps the sidebar button at the left end and pushes the scene buttons to the
    // right end.
    layout->addStretch(1);
    // One button per table row, appended in row order, which keeps buttons_ index-aligned with
    // kSceneButtons. The button kind is captured by value for each click handler.
    for (const auto& entry : kSceneButtons) {
        auto* button = makeButton(entry.objectName, tr(entry.text), tr(entry.toolTip));
        const ToolbarButton which = entry.button;
        connect(button, &QToolButton::clicked, this, [this, which] { clicked(which); });
        layout->addWidget(button);
        buttons_.push_back(button);
    }

    // Without a store nothing subscribes, and interface_ stays null. Each later draw(), which runs
    // on every click, then leaves every button unchecked.
    if (environment_.interfaceStore) {
        disposeBag_ << environment_.interfaceStore->subscribe([this](const InterfaceState& state) {
            // The comparison is by pointer: the same non-null window state is not drawn again. A
            // null state is still passed on.
            if (state.mainWindow == interface_ && interface_) return;
            interface_ = state.mainWindow;
            draw_.receive(interface_);
        });
        draw_.drawNow();
    }
}

// Ends the store subscription while every member still exists, since its callback captures this.
ToolbarPanel::~ToolbarPanel() { disposeBag_.dispose(); }

// Finds the table row for the kind and returns the button at the same index; nullptr when no row
// matches.
QAbstractButton* ToolbarPanel::button(ToolbarButton which) const {
    if (which == ToolbarButton::sidebar) return sidebarButton_;
    for (std::size_t i = 0; i < std::size(kSceneButtons); ++i)
        if (kSceneButtons[i].button == which) return buttons_[i];
    return nullptr;
}

void ToolbarPanel::clicked(ToolbarButton which) {
    // A click only asks; the buttons show what the store says, so the toggle
    // the click made is put back until the new state arrives.
    draw();
    // Both hooks are optional; a missing one is skipped without error.
    if (environment_.perform) environment_.perform(UserAction::toolbar{ToolbarUserAction::clicked{which}});
    if (environment_.trackEvent) environment_.trackEvent(toolbarEventName(which));
}

void ToolbarPanel::draw() {
    // Nothing is active until a window state has arrived.
    const auto active = interface_ ? toolbarButtonForScene(interface_->activeScene) : std::nullopt;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Blocks the button's signals while its check state is set, so these programmatic changes
        // notify no listener.
        const QSignalBlocker blocker(buttons_[i]);
        buttons_[i]->setChecked(active && kSceneButtons[i].button == *active);
    }
    const QSignalBlocker blocker(sidebarButton_);
    // Checked means the sidebar is shown; with no state yet it is unchecked.
    sidebarButton_->setChecked(interface_ && !interface_->sidebarHidden);
}

}  // namespace zt::ui
