#pragma once
// The two place searches: the search box laid over a map, which hands the
// typed text to its owner, and the stand-alone search panel, which sends the
// search, lists the places found and adds the active one to the user's places.
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/FocusAwareTextField.h"
#include "interface/controls/base/QueuedDraw.h"
#include "interface/controls/text/ZVSearchField.h"

namespace zt::ui {

class LocationSearchEditorPanelDelegate {
public:
    virtual ~LocationSearchEditorPanelDelegate() = default;
    virtual void didEnterSearch(const std::string& text) = 0;
};

class LocationSearchEditorPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LocationSearchEditorPanel(PanelEnvironment& env, QWidget* parent = nullptr);

    LocationSearchEditorPanelDelegate* delegate = nullptr;  // not owned
    FocusAwareTextField* searchTextField() const { return searchTextField_; }

    void didEndEditingSearchField();
    // Empties this and every other location search field.
    void didClickClear();

private:
    PanelEnvironment& env_;
    DisposeBag disposeBag_;
    QFrame* searchContainer_;
    FocusAwareTextField* searchTextField_;
};

// The title the stand-alone panel applies the active place under: the typed
// text, else the place's own search text; none when both are blank.
std::optional<std::string> searchApplyTitle(const std::string& fieldText, const LocatedPlaceRef& activePlace);

class LocationSearchPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LocationSearchPanel(PanelEnvironment& env, QWidget* parent = nullptr);

    ZVSearchField* searchField() const { return searchField_; }
    QPushButton* applyButton() const { return applyButton_; }
    const std::vector<LocatedPlaceRef>& searchPlaces() const { return searchPlaces_; }

    void didEndEditingSearchField(const QString& text);
    void didClickApply();

private:
    void showSearchResults(const DataState& state);
    void clearSearchField();

    PanelEnvironment& env_;
    std::vector<LocatedPlaceRef> searchPlaces_;
    ActiveDataRef shownActive_;
    LocatedPlaceRef activePlace_;
    ZVSearchField* searchField_;
    QPushButton* applyButton_;
    QueuedDraw<DataState> draw_{[this](const DataState& state) { showSearchResults(state); }};
    // Last: the subscriptions end before what they draw into.
    DisposeBag diposeBag_;
};

}  // namespace zt::ui
