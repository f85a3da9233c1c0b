#pragma once
// The right-hand column: the edited image's metadata (description, date,
// people, place names, coordinates) with where each value comes from, its
// big thumbnail, a small map, and the buttons that save, reload, expand the
// map, apply a found place and pick a stored place. It draws from the data
// store and turns every gesture into one user action (and most into a named
// event); how a typed value becomes an edit is in InspectorEditing.h.
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppLogic/Store/Subscription.h"
#include "interface/app/PanelEnvironment.h"
#include "interface/controls/base/QueuedDraw.h"
#include "interface/controls/base/ZVEditableView.h"
#include "interface/panels/inspector/InspectorEditing.h"

class QLabel;
class QPushButton;

namespace zt::ui {

class InspectorMap;
class ZVSearchField;
class ZVTextSourceField;
class ZVTokenSourceField;

// The root view switches off every click while nothing is edited.
class InspectorPanel : public ZVEditableView {
    Q_OBJECT
public:
    // `dates` reads typed dates and writes shown ones (the program's shared
    // reader when none is given).
    explicit InspectorPanel(PanelEnvironment& environment, QWidget* parent = nullptr,
                            DateTextReader* dates = nullptr);
    ~InspectorPanel() override;

    // isEditable() is false while no image is being edited: the panel is
    // dimmed and ignores clicks.
    // The open stored-places list, if any.
    QWidget* attachedWindow() const { return attachedWindow_; }

    // The gestures (buttons and the search field call these).
    void saveDidClick();
    void reloadDidClick();
    void didClickExpand();
    void didClickApply();
    void didClickLocations(QWidget* sender);
    void didEndEditingSearchField(const QString& text);

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void handleState(const DataState& state);
    // The metadata an edit starts from: the newest the store sent, drawn or not.
    const ReadableMetadata* editBase() const;
    void refreshMap();
    void setTitleImage(const GalleryItemRef& item);
    void applyEditable(bool editable);
    // Fields in `typing` keep what the user is typing; the others are emptied.
    void clearPanel(const std::set<QWidget*>& typing = {});
    // With `keepTyping`, fields the user is typing in keep their text: the
    // record drawn is the same image's, newer (an edit of another field, a
    // place chosen).
    void fillFields(bool keepTyping);
    std::vector<InspectorField> sharedFieldsOfSelection(const InspectorFieldValues& own);
    bool isShared(InspectorField field) const;
    // Ends the edit of one field: validates a changed value and sends it.
    // False keeps the field in editing.
    bool endEditing(QWidget* field, bool saving);
    void beganEditing(QWidget* field);
    void closeAttachedWindow();
    void send(const UserAction& action);
    void track(const std::string& event);
    const DataState* currentState() const;

    PanelEnvironment& env_;
    DateTextReader& dates_;

    // What was last drawn.
    ActiveDataRef lastActive_;
    GalleryItemRef activeItem_;
    ReadableMetadataRef readableMetadata_;
    std::vector<ReadableMetadataRef> othersSelected_;  // the other selected images' files
    std::vector<InspectorField> shared_;              // fields they all show alike
    LocatedPlaceRef activePlace_;
    // The search results the results menu offers.
    std::vector<LocatedPlaceRef> shownResults_;
    std::optional<std::size_t> selectedItemsCount_;
    // Several images selected: values from a file are one image's, so they are not shown.
    bool multiple_ = false;

    QPointer<QWidget> activeTextField_;
    QPointer<QWidget> attachedWindow_;

    struct Drawn {
        QString text;
        DataSource source = DataSource::file;
    };
    std::map<QWidget*, InspectorField> fieldOf_;
    std::map<ZVTextSourceField*, Drawn> drawn_;
    std::optional<std::vector<std::string>> drawnPeople_;
    DataSource drawnPeopleSource_ = DataSource::file;
    // Fields the user typed in since they were drawn or last sent.
    std::set<QWidget*> edited_;

    QWidget* content_ = nullptr;
    QWidget* veil_ = nullptr;
    InspectorMap* mapView_ = nullptr;
    QLabel* inspectorViewTitle_ = nullptr;
    QLabel* selectionNote_ = nullptr;
    QLabel* titleImage_ = nullptr;
    ZVTextSourceField* descriptionField_ = nullptr;
    ZVSearchField* locationSearchField_ = nullptr;
    QPushButton* predefinedLocationButton_ = nullptr;
    QPushButton* locationApplyButton_ = nullptr;
    ZVTextSourceField* locationField_ = nullptr;
    ZVTextSourceField* cityField_ = nullptr;
    ZVTextSourceField* stateField_ = nullptr;
    ZVTextSourceField* countryField_ = nullptr;
    ZVTextSourceField* longitudeField_ = nullptr;
    ZVTextSourceField* latitudeField_ = nullptr;
    ZVTextSourceField* dateField_ = nullptr;
    ZVTokenSourceField* peopleTokensField_ = nullptr;
    QPushButton* reloadButton_ = nullptr;
    QPushButton* expandButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    QueuedDraw<DataState> draw_{[this](const DataState& state) { handleState(state); }};
    // Last: the subscriptions end before anything they draw into.
    DisposeBag disposeBag_;
};

}  // namespace zt::ui
