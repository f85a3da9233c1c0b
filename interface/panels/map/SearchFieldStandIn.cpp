/*
 * Makes the search panels' text fields: a factory for the focus-aware field, and a line edit with
 * a clear button and a leading action that opens a menu of found places. Return reports the text
 * through didEndEditing only when it differs from the last text reported. Each call to
 * updateResultsMenu rebuilds the menu from scratch, and each item hands its place to
 * didSelectResultBlock.
 */
#include "interface/panels/map/SearchFieldStandIn.h"

#include <QAction>
#include <QStyle>

#include "interface/controls/base/FocusAwareTextField.h"
#include "tagging/places/Place.h"

namespace zt::ui {

QLineEdit* makeFocusAwareTextField(QWidget* parent) { return new FocusAwareTextField(parent); }

PlaceSearchField::PlaceSearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName("searchField");
    setClearButtonEnabled(true);
    menuAction_ = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::LeadingPosition);
    menuAction_->setObjectName("resultsMenuButton");
    menuAction_->setToolTip(tr("Places found"));
    menuAction_->setEnabled(false);
    connect(menuAction_, &QAction::triggered, this, &PlaceSearchField::showResultsMenu);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        const std::string current = text().toStdString();
        // searchText starts unset, so the first Return always reports. Pressing Return twice on
        // the same text reports only once.
        if (searchText && *searchText == current) return;
        searchText = current;
        emit didEndEditing(text());
    });
}

void PlaceSearchField::updateResultsMenu(const std::vector<LocatedPlaceRef>& results) {
    results_ = results;
    // deleteLater leaves the old menu alive until the event loop runs again, so a rebuild started
    // from one of its own items does not delete the menu under it.
    if (menu_) menu_->deleteLater();
    menu_ = nullptr;
    menuAction_->setEnabled(false);
    // With one result or none, the menu stays gone and its button stays disabled.
    if (results.size() < 2) return;
    menu_ = new QMenu(this);
    menu_->setObjectName("resultsMenu");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& place = results[i];
        // Without a title block, every item reads "undefined".
        const std::string title = getResultTitleBlock ? getResultTitleBlock(place) : std::string("undefined");
        QAction* item = menu_->addAction(QString::fromStdString(title));
        item->setData(1000);
        connect(item, &QAction::triggered, this, [this, place] {
            if (didSelectResultBlock) didSelectResultBlock(place);
        });
    }
    menuAction_->setEnabled(true);
}

void PlaceSearchField::showResultsMenu() {
    if (menu_) menu_->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace zt::ui
