#pragma once
// The text controls the search panels are built on: the focus-aware text
// field, and a stand-in for the shared search field with a menu of found
// places, made in one place so the shared control can take over here alone.
#include <QLineEdit>
#include <QMenu>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/Payloads.h"

namespace zt::ui {

QLineEdit* makeFocusAwareTextField(QWidget* parent);

// A search field whose menu lists found places.
class PlaceSearchField final : public QLineEdit {
    Q_OBJECT
public:
    explicit PlaceSearchField(QWidget* parent = nullptr);

    // The text at the last end of editing that was let through.
    std::optional<std::string> searchText;
    std::function<void(const LocatedPlaceRef&)> didSelectResultBlock;
    std::function<std::string(const LocatedPlaceRef&)> getResultTitleBlock;

    // Fewer than two results remove the menu; otherwise one item per result.
    void updateResultsMenu(const std::vector<LocatedPlaceRef>& results);
    QMenu* resultsMenu() const { return menu_; }
    void showResultsMenu();

signals:
    // Editing ended with a text other than the last one let through.
    void didEndEditing(const QString& text);

private:
    QMenu* menu_ = nullptr;
    QAction* menuAction_;
    std::vector<LocatedPlaceRef> results_;
};

}  // namespace zt::ui
