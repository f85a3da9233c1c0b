#pragma once
// The place search field: a line edit that sends its end-of-editing action
// once per changed text, and offers the places a search found in a menu under
// its search icon (only when there are two or more).
//
// Use: connect didEndEditingSearchField to start a search with the text;
// set didSelectResultBlock (called with the chosen place, none when the item
// holds none) and getResultTitleBlock (a place's menu title); hand each new
// result list to updateResultsMenu. clearSearch() empties the text and forgets
// the last sent text.
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/Payloads.h"
#include "tagging/places/Place.h"

class QAction;


namespace zt::ui {

class ZVSearchField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kResultTag = 1000;

    explicit ZVSearchField(QWidget* parent = nullptr);
    ~ZVSearchField() override;

    // The text at the last end-of-editing action that was let through.
    const std::optional<QString>& searchText() const { return searchText_; }
    void setSearchText(std::optional<QString> text) { searchText_ = std::move(text); }

    std::function<void(const LocatedPlaceRef&)> didSelectResultBlock;
    std::function<std::string(const LocatedPlace&)> getResultTitleBlock;

    // Fewer than two results remove the menu; otherwise one item per result,
    // in order, titled by getResultTitleBlock ("undefined" without one),
    // each with the tag property kResultTag.
    void updateResultsMenu(const std::vector<LocatedPlaceRef>& results);
    // The results menu; null when there is none.
    QMenu* searchMenu() const { return menu_; }
    // What choosing an item does: didSelectResultBlock with the item's place.
    void didSelectMenuItem(QAction* item);
    // Shows the results menu under the field (the search icon does this).
    void popUpResultsMenu();

    // The end-of-editing action: not sent (false) when the text equals the
    // last sent one; otherwise the text is recorded and the action sent.
    bool sendEndEditingAction();
    // Empty text and no recorded search.
    void clearSearch();

signals:
    void didEndEditingSearchField(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateIcon();

    std::optional<QString> searchText_;
    QPointer<QMenu> menu_;
    std::vector<LocatedPlaceRef> results_;
    QAction* searchAction_ = nullptr;
};

}  // namespace zt::ui
