/*
 * A search line edit whose leading icon also opens the results menu. The icon is redrawn whenever
 * the menu appears or goes, with an arrow while one exists. Return and leaving the field after
 * typing both pass through sendEndEditingAction, which lets a given text through once. Results are
 * copied into results_, and each menu item carries its index, so a choice is mapped back to its
 * place when it is made.
 */
#include "interface/controls/text/ZVSearchField.h"

#include <QAction>
#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "interface/controls/base/PlainText.h"

namespace zt::ui {

namespace {

// A magnifying glass; with `arrow`, a small triangle beside it says a menu is there.
QIcon searchIcon(const QColor& ink, bool arrow) {
    // Drawn 32 pixels square; QIcon scales it to the action's size.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3));
    p.drawEllipse(QRectF(4, 4, 15, 15));
    p.drawLine(QPointF(17, 17), QPointF(24, 24));
    if (arrow) {
        QPainterPath triangle;
        triangle.moveTo(22, 6);
        triangle.lineTo(31, 6);
        triangle.lineTo(26.5, 12);
        triangle.closeSubpath();
        p.fillPath(triangle, ink);
    }
    return QIcon(pixmap);
}

}  // namespace

ZVSearchField::ZVSearchField(QWidget* parent) : QLineEdit(parent) {
    setClearButtonEnabled(true);
    setPlaceholderText(tr("Search"));
    // The icon is set by updateIcon at the end of the constructor.
    searchAction_ = addAction(QIcon(), QLineEdit::LeadingPosition);
    searchAction_->setObjectName("searchMenuAction");
    connect(searchAction_, &QAction::triggered, this, &ZVSearchField::popUpResultsMenu);
    connect(this, &QLineEdit::returnPressed, this, &ZVSearchField::sendEndEditingAction);
    updateIcon();
}

// menu_ is a QPointer, so a menu that is already gone reads as null and is not deleted twice.
ZVSearchField::~ZVSearchField() { delete menu_; }

void ZVSearchField::updateIcon() {
    // Drawn in the placeholder colour so the glass matches the hint text.
    searchAction_->setIcon(searchIcon(palette().color(QPalette::PlaceholderText), menu_ != nullptr));
    searchAction_->setToolTip(menu_ ? tr("Found places") : QString());
}

void ZVSearchField::updateResultsMenu(const std::vector<LocatedPlaceRef>& results) {
    // The old menu may be the one delivering the choice that led here.
    if (menu_) {
        menu_->hide();
        menu_->deleteLater();
    }
    menu_ = nullptr;
    results_.clear();
    // A single result makes no menu, and results_ stays empty.
    if (results.size() >= 2) {
        results_ = results;
        menu_ = new QMenu(this);
        menu_->setObjectName("searchResultsMenu");
        for (std::size_t i = 0; i < results_.size(); ++i) {
            const auto& result = results_[i];
            const std::string title =
                getResultTitleBlock && result ? getResultTitleBlock(*result) : std::string("undefined");
            QAction* item = menu_->addAction(menuTitle(QString::fromStdString(title)));
            item->setProperty("tag", kResultTag);
            item->setData(static_cast<qulonglong>(i));
            connect(item, &QAction::triggered, this, [this, item] { didSelectMenuItem(item); });
        }
    }
    updateIcon();
}

void ZVSearchField::didSelectMenuItem(QAction* item) {
    if (!didSelectResultBlock) return;
    LocatedPlaceRef place;
    bool ok = false;
    const qulonglong index = item ? item->data().toULongLong(&ok) : 0;
    // An item from an older menu, a null item, unreadable data or an index past results_ leaves
    // the place empty, and the block is still called with it.
    if (ok && item->parent() == menu_ && index < results_.size()) place = results_[index];
    didSelectResultBlock(place);
}

void ZVSearchField::popUpResultsMenu() {
    // Opens at the field's bottom-left corner in screen coordinates; without a menu nothing
    // happens.
    if (menu_) menu_->popup(mapToGlobal(QPoint(0, height())));
}

bool ZVSearchField::sendEndEditingAction() {
    const QString current = text();
    // Example: typing "Oslo" and pressing return sends it; return again with "Oslo" gives false;
    // after clearSearch the same text is sent again.
    if (searchText_ && *searchText_ == current) return false;
    searchText_ = current;
    // Clearing the modified flag means that leaving the field without typing afterwards sends
    // nothing.
    setModified(false);
    emit didEndEditingSearchField(current);
    return true;
}

void ZVSearchField::clearSearch() {
    clear();
    searchText_.reset();
}

void ZVSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Focus that goes to a popup, such as the results menu, or to another window does not end the
    // editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    // Passing through the field without typing is no search.
    if (isModified()) sendEndEditingAction();
}

}  // namespace zt::ui
