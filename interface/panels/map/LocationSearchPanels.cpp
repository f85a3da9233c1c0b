/*
 * Implements the two place searches. The editor panel over a map passes the typed text to its
 * delegate on Return. Its clear button broadcasts a stateless clear action, and every subscribed
 * search field answers it, this one included, by emptying itself with its signals blocked. The
 * stand-alone panel sends searches to the store and keeps the active place from each state at
 * once. It rebuilds its results menu through a queued draw and skips the rebuild when the active
 * data or the result list is unchanged. Apply adds the active place to the user's places under a
 * trimmed title.
 */
#include "interface/panels/map/LocationSearchPanels.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>

#include "tagging/places/Place.h"

namespace zt::ui {
namespace {

// Converts the list to the base place references that placeListsEqual compares.
std::vector<PlaceRef> asPlaces(const std::vector<LocatedPlaceRef>& places) {
    return std::vector<PlaceRef>(places.begin(), places.end());
}

// Trims with QString::trimmed, which removes leading and trailing whitespace, newlines included; "
// Park " gives "Park".
std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

// ---- the search box over a map

LocationSearchEditorPanel::LocationSearchEditorPanel(PanelEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env), searchContainer_(new QFrame(this)) {
    setObjectName("locationSearchEditor");
    searchContainer_->setObjectName("searchContainer");
    searchContainer_->setStyleSheet(
        "QFrame#searchContainer { background: white; border-radius: 3px; border: 1px solid rgba(0,0,0,40); }");
    searchTextField_ = new FocusAwareTextField(searchContainer_);
    searchTextField_->setObjectName("searchTextField");
    QFont font = searchTextField_->font();
    font.setPixelSize(20);
    searchTextField_->setFont(font);
    searchTextField_->setFrame(false);
    searchTextField_->setPlaceholderText(tr("Search"));
    // A fixed white background and black text keep the field readable in the white container,
    // whatever the application palette is.
    QPalette palette = searchTextField_->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    searchTextField_->setPalette(palette);
    searchTextField_->setStyleSheet("QLineEdit { background: white; color: black; }");
    auto* clear = new QToolButton(searchContainer_);
    clear->setObjectName("clearButton");
    clear->setAutoRaise(true);
    clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clear->setToolTip(tr("Clear the search"));
    auto* row = new QHBoxLayout(searchContainer_);
    row->setContentsMargins(10, 4, 6, 4);
    row->addWidget(searchTextField_, 1);
    row->addWidget(clear);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 6);
    outer->addWidget(searchContainer_);

    connect(searchTextField_, &QLineEdit::returnPressed, this, &LocationSearchEditorPanel::didEndEditingSearchField);
    connect(clear, &QToolButton::clicked, this, &LocationSearchEditorPanel::didClickClear);
    // Without a stateless action channel the panel neither clears on request nor broadcasts a
    // clear.
    if (env_.statelessActions) {
        disposeBag_ << env_.statelessActions->subscribe([this](InterfaceStatelessAction action) {
            if (action != InterfaceStatelessAction::clearLoacationsSearchField) return;
            // Blocking signals keeps the clearing from reaching listeners as a text change.
            const QSignalBlocker blocker(searchTextField_);
            searchTextField_->clear();
        });
    }
}

void LocationSearchEditorPanel::didEndEditingSearchField() {
    if (delegate) delegate->didEnterSearch(searchTextField_->text().toStdString());
}

void LocationSearchEditorPanel::didClickClear() {
    // The field is not cleared here; it empties when the broadcast action comes back through the
    // subscription in the constructor.
    if (env_.statelessActions) env_.statelessActions->set(InterfaceStatelessAction::clearLoacationsSearchField);
}

// ---- the stand-alone search panel

std::optional<std::string> searchApplyTitle(const std::string& fieldText, const LocatedPlaceRef& activePlace) {
    // Example: a field holding "  " and an active place whose searchText is " Lake " gives "Lake";
    // a blank field with no active place gives none.
    std::string title = trimmed(fieldText);
    if (title.empty() && activePlace) title = trimmed(activePlace->searchText);
    if (title.empty()) return std::nullopt;
    return title;
}

LocationSearchPanel::LocationSearchPanel(PanelEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env), searchField_(new ZVSearchField(this)), applyButton_(new QPushButton(tr("Apply"), this)) {
    setObjectName("locationSearch");
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText(tr("Search for a place"));
    applyButton_->setObjectName("applyButton");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(searchField_, 1);
    row->addWidget(applyButton_);

    connect(searchField_, &ZVSearchField::didEndEditingSearchField, this, &LocationSearchPanel::didEndEditingSearchField);
    connect(applyButton_, &QPushButton::clicked, this, &LocationSearchPanel::didClickApply);
    searchField_->didSelectResultBlock = [this](const LocatedPlaceRef& place) {
        // Choosing a result makes it the active place in the store; the store update that follows
        // sets activePlace_ for Apply.
        env_.perform(UserAction::places{PlacesUserAction::didActivateUserPlace{place}});
    };
    // Menu entries are titled with each place's search text.
    searchField_->getResultTitleBlock = [](const LocatedPlace& place) { return place.searchText; };

    if (env_.statelessActions) {
        diposeBag_ << env_.statelessActions->subscribe([this](InterfaceStatelessAction action) {
            if (action == InterfaceStatelessAction::clearLoacationsSearchField) clearSearchField();
        });
    }
    if (env_.dataStore) {
        // The found place is recorded at once (Apply uses it); the menu is
        // rebuilt after the gesture, whose menu may be the one choosing.
        diposeBag_ << env_.dataStore->subscribe([this](const DataState& state) {
            // Recorded before the queued draw, so Apply sees the current place even while the menu
            // rebuild waits.
            const auto& search = state.active->placeSearch;
            activePlace_ = search ? search->mainPlace : nullptr;
            draw_.receive(state);
        });
        draw_.drawNow();
    }
}

void LocationSearchPanel::clearSearchField() {
    const QSignalBlocker blocker(searchField_);
    searchField_->clearSearch();
}

void LocationSearchPanel::showSearchResults(const DataState& state) {
    // The very same active part holds the very same results.
    if (state.active == shownActive_) return;
    shownActive_ = state.active;
    const auto& search = state.active->placeSearch;
    const std::vector<LocatedPlaceRef> results = search ? search->places : std::vector<LocatedPlaceRef>{};
    // Equal result lists leave the menu as it is; with no search at all the comparison is skipped
    // and the menu is rebuilt empty.
    if (search && placeListsEqual(asPlaces(results), asPlaces(searchPlaces_)))
        return;
    searchPlaces_ = results;
    searchField_->updateResultsMenu(searchPlaces_);
}

void LocationSearchPanel::didEndEditingSearchField(const QString& text) {
    env_.perform(UserAction::places{PlacesUserAction::didEnterLocationSearch{text.toStdString()}});
    // Tracked only after the search action has been performed.
    env_.trackEvent("Places-EnteredSearchTerm");
}

void LocationSearchPanel::didClickApply() {
    // Never an empty title: the places file would drop the entry.
    const auto title = searchApplyTitle(searchField_->text().toStdString(), activePlace_);
    // Without a title nothing is sent and nothing is tracked.
    if (!title) return;
    // No place is passed with the title, unlike the map panel's apply with a custom pin.
    env_.perform(UserAction::places{PlacesUserAction::didApplyActivePlaceToPlaces{*title, nullptr}});
    env_.trackEvent("Places-AppliedSearchResult");
}

}  // namespace zt::ui
