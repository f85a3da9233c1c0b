#pragma once
// A list of values of any type shown as one-column rows inside a box. A
// click on a row never selects it: it calls didSelecListItemAtIndexBlock
// with the row's value. Rows show getObjectTitle of the value, else the
// value's description. After changing `list`, call reloadData().
#include <QAbstractListModel>
#include <QFrame>
#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "AppLogic/Actions/Payloads.h"
#include "tagging/places/Place.h"

class QListView;

namespace zt::ui {

// The one-column table and its box; the rows come from the subclass.
class ListBoxView : public QFrame {
    Q_OBJECT
public:
    explicit ListBoxView(QWidget* parent = nullptr);

    QListView* listTable() const { return listTable_; }
    void reloadData();

protected:
    virtual int numberOfRows() const = 0;
    virtual QString titleForRow(int row) const = 0;
    virtual void didClickRow(int row) = 0;

private:
    class Model;
    Model* model_ = nullptr;
    QListView* listTable_ = nullptr;
    // The rows are asked for only once the subclass exists (its first reload).
    bool rowsReady_ = false;
};

// The plain description of a value: texts as they are, numbers in digits,
// objects through their description(), "nil" for a null reference.
template <class T>
std::string listBoxDescription(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string>) {
        return std::string(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(value);
    } else if constexpr (requires { value ? 0 : 0; value->description(); }) {
        return value ? std::string(value->description()) : std::string("nil");
    } else if constexpr (requires { value.description(); }) {
        return std::string(value.description());
    } else {
        static_assert(sizeof(T) == 0, "no description for this type");
    }
}

template <class T>
class ListBoxController : public ListBoxView {
public:
    explicit ListBoxController(QWidget* parent = nullptr) : ListBoxView(parent) { reloadData(); }

    std::vector<T> list;
    std::function<void(const T&)> didSelecListItemAtIndexBlock;
    std::function<std::string(const T&)> getObjectTitle;

protected:
    int numberOfRows() const override { return static_cast<int>(list.size()); }
    QString titleForRow(int row) const override {
        const T& value = list.at(static_cast<std::size_t>(row));
        return QString::fromStdString(getObjectTitle ? getObjectTitle(value) : listBoxDescription(value));
    }
    void didClickRow(int row) override {
        if (row < 0 || row >= numberOfRows() || !didSelecListItemAtIndexBlock) return;
        // A copy: the closure may replace the list.
        const T value = list.at(static_cast<std::size_t>(row));
        didSelecListItemAtIndexBlock(value);
    }
};

// The list of stored places: located ones and bare texts not resolved yet.
class LocatedPlaceListController final : public ListBoxController<PlaceRef> {
public:
    explicit LocatedPlaceListController(QWidget* parent = nullptr);
};

}  // namespace zt::ui
