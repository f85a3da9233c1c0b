/*
 * Shows the edited metadata of the current selection in text fields, a people token field, a small
 * map and a title image, and turns edits and clicks into UserActions. handleState compares each
 * state's active part with what was last drawn and redraws only what changed: the search results,
 * the selection note, the fields through fillFields, the map through refreshMap and the title
 * image. Widgets being typed in are tracked in edited_ and survive redraws of the same image.
 * endEditing compares the typed value with what drawn_ recorded and sends an update only when it
 * differs. A Veil dims the panel whenever no metadata is being edited.
 */
#include "interface/panels/inspector/InspectorPanel.h"

#include <algorithm>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "AppLogic/Settings/Settings.h"
#include "corvane/Conversions.h"
#include "interface/controls/base/AttachedWindow.h"
#include "interface/controls/base/Colors.h"
#include "interface/controls/base/ZVImageView.h"
#include "interface/controls/text/ListBoxController.h"
#include "interface/controls/text/ZVSearchField.h"
#include "interface/controls/text/ZVTextField.h"
#include "interface/controls/text/ZVTokenSourceField.h"
#include "interface/panels/inspector/InspectorMap.h"
#include "platform/base/PrintLine.h"

namespace zt::ui {

namespace {

// The three provenance looks: the system's text colour for saved values, the
// theme's blue for values the user typed, red for refused ones.
const QColor kModifiedColor = qColor(Settings::ColorsSettings::mainBlueColor).darker(130);
// Refused values use a fixed red, while kModifiedColor is the theme blue darkened to 130 percent.
const QColor kInvalidColor(0xc6, 0x28, 0x28);

// Returns a null image when the image is missing, has no area, or holds fewer bytes than
// bytesPerLine times height. The copy detaches the pixels from the ImageRef's buffer.
QImage toQImage(const ImageRef& image) {
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->byteCount() < static_cast<std::size_t>(image->bytesPerLine()) * image->height) {
        return {};
    }
    return QImage(image->pixels.data(), image->width, image->height, image->bytesPerLine(),
                  QImage::Format_RGBA8888)
        .copy();
}

// Shows what lies under it at a fifth of its strength, as a faded layer
// would, without an opacity effect (widgets that paint themselves opaque,
// like the map, come out black through one). Clicks pass through it.
class Veil final : public QWidget {
public:
    // Stays hidden until applyEditable shows it over a panel that has nothing to edit.
    explicit Veil(QWidget* parent) : QWidget(parent) {
        setObjectName("inspectorVeil");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    // A window colour at alpha 0.8 lets the content through at 0.2, the fifth named above.
    void paintEvent(QPaintEvent*) override {
        QColor veil = palette().color(QPalette::Window);
        veil.setAlphaF(0.8);
        QPainter(this).fillRect(rect(), veil);
    }
};

QLabel* caption(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Each field gets its colours for saved, modified and invalid values, and the field's source
// chooses among them.
ZVTextSourceField* sourceField(const char* name, QWidget* parent) {
    auto* field = new ZVTextSourceField(parent);
    field->setObjectName(name);
    field->setSavedColor(QApplication::palette().color(QPalette::Text));
    field->setModifiedColor(kModifiedColor);
    field->setInvalidColor(kInvalidColor);
    return field;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // A click leaves the keyboard focus (and an edit in progress) where it is:
    // the button's own action ends the edit when it needs to.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

// Without a given reader, the shared DateTextReader is used. The layout comes first because
// clearPanel and the search field's blocks use its widgets, and the Veil is created after it as a
// child of the panel.
InspectorPanel::InspectorPanel(PanelEnvironment& environment, QWidget* parent, DateTextReader* dates)
    : ZVEditableView(parent), env_(environment), dates_(dates ? *dates : DateTextReader::shared()) {
    setObjectName("imageInspector");
    buildLayout();
    veil_ = new Veil(this);
    clearPanel();
    // Before the first state: a search under way is listed with its titles.
    locationSearchField_->didSelectResultBlock = [this](const LocatedPlaceRef& place) {
        send(UserAction::places{PlacesUserAction::didActivateUserPlace{place}});
    };
    locationSearchField_->getResultTitleBlock = [](const LocatedPlace& place) { return place.searchText; };

    if (env_.statelessActions) {
        // The subscription checks the guarded pointer, so an action that arrives after the panel
        // is gone is ignored.
        QPointer<InspectorPanel> self(this);
        disposeBag_ << env_.statelessActions->subscribe([self](const InterfaceStatelessAction& action) {
            if (self && action == InterfaceStatelessAction::clearLoacationsSearchField) {
                self->locationSearchField_->clearSearch();
            }
        });
    }
    if (env_.dataStore) {
        // Drawn after the gesture that sent the action: a results menu or a
        // field may still be delivering its signal when the store answers.
        disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) { draw_.receive(state); });
        // Draws the store's current state at once instead of waiting for the next change.
        draw_.drawNow();
    } else {
        // Without a store, nothing can be edited, so the veil covers the panel from the start.
        applyEditable(false);
    }
}

InspectorPanel::~InspectorPanel() {
    // Subscriptions end first so that no state or action reaches a panel being destroyed.
    disposeBag_.dispose();
    closeAttachedWindow();
}

void InspectorPanel::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("inspectorScroll");
    // Resizable content with the horizontal bar off makes the rows follow the panel's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    content_ = new QWidget(scroll);
    content_->setObjectName("inspectorContent");
    scroll->setWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    inspectorViewTitle_ = caption(tr("Metadata"), "inspectorViewTitle", content_);
    QFont titleFont = inspectorViewTitle_->font();
    titleFont.setBold(true);
    // The title is bold and 1.2 times the normal point size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    inspectorViewTitle_->setFont(titleFont);
    column->addWidget(inspectorViewTitle_);

    selectionNote_ = caption(QString(), "selectionNote", content_);
    selectionNote_->setWordWrap(true);
    selectionNote_->hide();
    column->addWidget(selectionNote_);

    titleImage_ = new ZVImageView(content_);
    titleImage_->setObjectName("titleImage");
    // setTitleImage scales pictures to this fixed height.
    titleImage_->setFixedHeight(170);
    titleImage_->hide();
    column->addWidget(titleImage_);

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    column->addLayout(form);

    descriptionField_ = sourceField("descriptionField", content_);
    dateField_ = sourceField("dateField", content_);
    peopleTokensField_ = new ZVTokenSourceField(content_);
    peopleTokensField_->setObjectName("peopleTokensField");
    peopleTokensField_->setSavedColor(QApplication::palette().color(QPalette::Text));
    peopleTokensField_->setModifiedColor(kModifiedColor);
    form->addRow(caption(tr("Description"), "descriptionTitle", content_), descriptionField_);
    form->addRow(caption(tr("Date"), "dateTitle", content_), dateField_);
    form->addRow(caption(tr("People"), "peopleTitle", content_), peopleTokensField_);

    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(4);
    locationSearchField_ = new ZVSearchField(content_);
    locationSearchField_->setObjectName("locationSearchField");
    locationSearchField_->setPlaceholderText(tr("Find a place"));
    predefinedLocationButton_ = button(tr("Places"), "predefinedLocationButton", content_);
    predefinedLocationButton_->setToolTip(tr("Stored places"));
    locationApplyButton_ = button(tr("Apply"), "locationApplyButton", content_);
    locationApplyButton_->setToolTip(tr("Apply the found place to the image"));
    // The row is narrow: the buttons take only their text's width, so the
    // search field keeps room for its prompt.
    for (QPushButton* compact : {predefinedLocationButton_, locationApplyButton_})
        compact->setFixedWidth(compact->fontMetrics().horizontalAdvance(compact->text()) + 24);
    locationSearchField_->setMinimumWidth(
        locationSearchField_->fontMetrics().horizontalAdvance(locationSearchField_->placeholderText()) + 40);
    searchRow->addWidget(locationSearchField_, 1);
    searchRow->addWidget(predefinedLocationButton_);
    searchRow->addWidget(locationApplyButton_);
    form->addRow(caption(tr("Search"), "locationSearchTitle", content_), searchRow);

    mapView_ = makeInspectorMap(content_);
    mapView_->setObjectName("mapView");
    // A fixed height overrides the map's own size hint.
    mapView_->setFixedHeight(150);
    expandButton_ = button(tr("Expand"), "expandButton", content_);
    expandButton_->setToolTip(tr("Show the place on the big map"));
    auto* mapColumn = new QVBoxLayout();
    mapColumn->setSpacing(4);
    mapColumn->addWidget(mapView_);
    mapColumn->addWidget(expandButton_, 0, Qt::AlignRight);
    form->addRow(QString(), mapColumn);

    locationField_ = sourceField("locationField", content_);
    cityField_ = sourceField("cityField", content_);
    stateField_ = sourceField("stateField", content_);
    countryField_ = sourceField("countryField", content_);
    latitudeField_ = sourceField("latitudeField", content_);
    longitudeField_ = sourceField("longitudeField", content_);
    form->addRow(caption(tr("Location"), "locationTitle", content_), locationField_);
    form->addRow(caption(tr("City"), "cityTitle", content_), cityField_);
    form->addRow(caption(tr("State"), "stateTitle", content_), stateField_);
    form->addRow(caption(tr("Country"), "countryTitle", content_), countryField_);
    form->addRow(caption(tr("Latitude"), "latitudeTitle", content_), latitudeField_);
    form->addRow(caption(tr("Longitude"), "longitudeTitle", content_), longitudeField_);

    auto* buttons = new QHBoxLayout();
    reloadButton_ = button(tr("Reload"), "reloadButton", content_);
    reloadButton_->setToolTip(tr("Drop the changes and read the file again"));
    saveButton_ = button(tr("Save"), "saveButton", content_);
    saveButton_->setToolTip(tr("Write the changes into the selected images"));
    buttons->addWidget(reloadButton_);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    column->addSpacing(6);
    column->addLayout(buttons);
    column->addStretch(1);

    // endEditing and fillFields look widgets up here, so any field that can be edited must be
    // listed, with the people field under InspectorField::people.
    fieldOf_ = {{dateField_, InspectorField::date},         {locationField_, InspectorField::location},
                {cityField_, InspectorField::city},         {stateField_, InspectorField::state},
                {countryField_, InspectorField::country},   {longitudeField_, InspectorField::longitude},
                {latitudeField_, InspectorField::latitude}, {descriptionField_, InspectorField::description},
                {peopleTokensField_, InspectorField::people}};
    for (ZVTextSourceField* field : {dateField_, locationField_, cityField_, stateField_, countryField_,
                                     longitudeField_, latitudeField_, descriptionField_}) {
        // textEdited fires only for user typing, not for setText, so filling a field never marks
        // it as edited.
        connect(field, &QLineEdit::textEdited, this, [this, field] { beganEditing(field); });
        connect(field, &ZVTextField::editingEnded, this, [this, field] { endEditing(field, false); });
    }
    connect(peopleTokensField_, &ZVTokenSourceField::tokensEdited, this,
            [this] { beganEditing(peopleTokensField_); });
    connect(peopleTokensField_, &ZVTokenSourceField::editingEnded, this,
            [this] { endEditing(peopleTokensField_, false); });
    // Completions read the store's current state; without a store there are none.
    peopleTokensField_->setCompletionsFunction([this](const QString& typed, int) {
        const DataState* state = currentState();
        return state ? peopleCompletions(*state->people, typed) : QStringList();
    });
    // Without a state, the tokens are added as they are. Otherwise group tags are expanded and
    // repeats of the field's present tokens are dropped.
    peopleTokensField_->setShouldAddFunction([this](const QStringList& adding, int) {
        const DataState* state = currentState();
        if (!state) return adding;
        AddedTokens added = tokensToAdd(*state->people, adding, peopleTokensField_->tokenTexts());
        if (added.groupExpanded) track("GroupTag-Executed");
        return added.tokens;
    });

    connect(saveButton_, &QPushButton::clicked, this, &InspectorPanel::saveDidClick);
    connect(reloadButton_, &QPushButton::clicked, this, &InspectorPanel::reloadDidClick);
    connect(expandButton_, &QPushButton::clicked, this, &InspectorPanel::didClickExpand);
    connect(locationApplyButton_, &QPushButton::clicked, this, &InspectorPanel::didClickApply);
    connect(predefinedLocationButton_, &QPushButton::clicked, this,
            [this] { didClickLocations(predefinedLocationButton_); });
    connect(locationSearchField_, &ZVSearchField::didEndEditingSearchField, this,
            &InspectorPanel::didEndEditingSearchField);
}

// While draw_ holds a state not yet drawn, edits are built on that state's metadata rather than
// the older one on show. A waiting state with nothing edited gives null, and endEditing then drops
// the typing.
const ReadableMetadata* InspectorPanel::editBase() const {
    if (const DataState* waiting = draw_.waiting()) {
        const auto& editing = waiting->active->imageEditing;
        return editing ? editing->metadata.get() : nullptr;
    }
    return readableMetadata_.get();
}

// Null without a store, and callers treat that as "no data".
const DataState* InspectorPanel::currentState() const { return env_.dataStore ? &env_.dataStore->state() : nullptr; }

// Sending is a no-op when the environment has no perform function.
void InspectorPanel::send(const UserAction& action) {
    if (env_.perform) env_.perform(action);
}

// Tracking is likewise a no-op without a trackEvent function.
void InspectorPanel::track(const std::string& event) {
    if (env_.trackEvent) env_.trackEvent(event);
}

// ---- Drawing the state

void InspectorPanel::handleState(const DataState& state) {
    // The very same active part: nothing of what this panel draws changed.
    if (state.active == lastActive_) return;
    // The comparison is by pointer, so only a new active part gets past the early return.
    lastActive_ = state.active;
    const ActiveData& active = *state.active;

    // 1. The found place.
    const LocatedPlaceRef found = active.placeSearch ? active.placeSearch->mainPlace : nullptr;
    // Null on exactly one side counts as a change; two places are compared with isEqual.
    const bool placeChanged =
        (found == nullptr) != (activePlace_ == nullptr) || (found && activePlace_ && !activePlace_->isEqual(*found));
    if (placeChanged) activePlace_ = found;
    // A new search may find the same first place: its list is new all the same.
    std::vector<LocatedPlaceRef> results = active.placeSearch ? active.placeSearch->places : std::vector<LocatedPlaceRef>{};
    // The results menu is rebuilt when the main place changed or when the list differs, even if
    // the main place is the same.
    if (placeChanged || results != shownResults_) {
        shownResults_ = std::move(results);
        locationSearchField_->updateResultsMenu(shownResults_);
    }

    // Several images: what a file holds is one image's, not all of theirs.
    const std::size_t count = active.galleryItems.size();
    const bool multiple = count > 1;
    // A change in the multiple flag forces a refill below, because hiding file values depends on
    // it.
    const bool multipleChanged = multiple != multiple_;
    multiple_ = multiple;
    selectionNote_->setVisible(multiple);
    if (multiple) {
        selectionNote_->setText(tr("%n images selected. Values you type are written to all of them.", nullptr,
                                   static_cast<int>(count)));
    }

    // 2. The edited metadata.
    const ReadableMetadataRef metadata = active.imageEditing ? active.imageEditing->metadata : nullptr;
    const std::vector<ReadableMetadataRef> others =
        active.imageEditing ? active.imageEditing->othersSelected : std::vector<ReadableMetadataRef>{};
    const GalleryItemRef item = active.imageEditing ? active.imageEditing->sourceItem : nullptr;
    // Fields are refilled when the metadata pointer, the multiple flag or the list of other
    // selected images changes.
    if (metadata != readableMetadata_ || multipleChanged || others != othersSelected_) {
        // Typing is kept only when both metadata exist, the item is the same and the selection did
        // not switch between single and multiple. Otherwise fillFields clears even the fields
        // being typed in.
        const bool sameImage = metadata && readableMetadata_ && item == activeItem_ && !multipleChanged;
        readableMetadata_ = metadata;
        othersSelected_ = others;
        fillFields(sameImage);
        refreshMap();
    } else if (placeChanged) {
        // A new found place alone moves only the map.
        refreshMap();
    }

    // 4. The edited image.
    const bool itemChanged = item != activeItem_;
    if (itemChanged) activeItem_ = item;

    // 5. The title image follows a single selection only.
    if (selectedItemsCount_ != count || itemChanged) {
        selectedItemsCount_ = count;
        setTitleImage(count == 1 ? activeItem_ : nullptr);
    }

    // 6.
    applyEditable(readableMetadata_ != nullptr);
}

// A found place with coordinates takes the pin. Otherwise the edited metadata's place is used, and
// the search field is cleared.
void InspectorPanel::refreshMap() {
    std::optional<InspectorMapPin> pin;
    if (activePlace_ && activePlace_->location && activePlace_->location->location) {
        const auto& location = *activePlace_->location->location;
        pin = InspectorMapPin{location.latitude, location.longitude, QString::fromStdString(activePlace_->searchText)};
    } else {
        const auto& place = readableMetadata_ ? readableMetadata_->metadata()->place : nullptr;
        // Several images show the pin only where they all are.
        const bool shared = isShared(InspectorField::latitude) && isShared(InspectorField::longitude);
        // Example: two images with different coordinates read from their files hide the pin.
        // Coordinates the user typed show it in either case.
        const bool hidden = multiple_ && readableMetadata_ &&
                            readableMetadata_->source().place.location == DataSource::file && !shared;
        if (place && !hidden) {
            if (auto annotation = ZVLocationAnnotation::annotationUsing(place)) {
                pin = InspectorMapPin{annotation->coordinate.latitude, annotation->coordinate.longitude,
                                      QString::fromStdString(annotation->title)};
            }
        }
        locationSearchField_->clearSearch();
    }
    // With no pin the map fades to 0.3, the same as clearPanel.
    mapView_->setMapOpacity(pin ? 1.0 : 0.3);
    mapView_->showPin(pin);
}

// The view is cleared first, so a late or failed load leaves it empty rather than showing the
// previous image.
void InspectorPanel::setTitleImage(const GalleryItemRef& item) {
    titleImage_->clear();
    if (!item) {
        titleImage_->hide();
        return;
    }
    titleImage_->show();
    auto show = [this](const ImageRef& image) {
        const QImage picture = toQImage(image);
        if (picture.isNull()) return;
        titleImage_->setPixmap(QPixmap::fromImage(picture).scaled(titleImage_->size(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation));
    };
    // A big thumbnail already present is shown at once, without a request.
    if (item->thumbnailBig) {
        show(item->thumbnailBig);
        return;
    }
    QPointer<InspectorPanel> self(this);
    MainQueue* queue = env_.mainQueue;
    // A weak reference lets the item go away while its request is pending. The check compares it
    // with the current item.
    std::weak_ptr<GalleryItem> requested = item;
    item->requestThumbnailBig([self, queue, requested, show](const ImageRef& image) {
        auto deliver = [self, requested, show, image] {
            // Only while the panel exists and still shows that image.
            if (!self || self->activeItem_ != requested.lock() || self->selectedItemsCount_ != 1u) return;
            show(image);
        };
        // With a main queue, delivery is posted there; without one, it runs inside the callback.
        if (queue) {
            queue->post(deliver);
        } else {
            deliver();
        }
    });
}

void InspectorPanel::applyEditable(bool editable) {
    // The geometry is refreshed here as well as in resizeEvent, so the veil covers the panel as it
    // is now.
    veil_->setGeometry(rect());
    veil_->setVisible(!editable);
    // Raised so the veil sits above every field it dims.
    if (!editable) veil_->raise();
    // The editable view's cover goes above the veil and takes the clicks.
    setEditable(editable);
}

void InspectorPanel::resizeEvent(QResizeEvent* event) {
    ZVEditableView::resizeEvent(event);
    // Keeps the veil covering the whole panel after a resize.
    veil_->setGeometry(rect());
}

// Widgets listed in typing keep their text, but their drawn_ records are reset. edited_ becomes
// exactly the typing set.
void InspectorPanel::clearPanel(const std::set<QWidget*>& typing) {
    mapView_->setMapOpacity(0.3);
    mapView_->showPin(std::nullopt);
    for (ZVTextSourceField* field : {dateField_, locationField_, cityField_, stateField_, countryField_,
                                     longitudeField_, latitudeField_, descriptionField_}) {
        drawn_[field] = Drawn{};
        if (typing.count(field)) continue;
        field->setText(QString());
        field->setPlaceholderText(QString());
    }
    if (!typing.count(peopleTokensField_)) {
        // setObjectValue with nullopt gives the field no list, which editPeople refuses.
        peopleTokensField_->setObjectValue(std::nullopt);
        peopleTokensField_->input()->setPlaceholderText(QString());
    }
    drawnPeople_.reset();
    drawnPeopleSource_ = DataSource::file;
    edited_ = typing;
}

std::vector<InspectorField> InspectorPanel::sharedFieldsOfSelection(const InspectorFieldValues& own) {
    // A single image shares nothing, but fillFields hides values only when multiple_ is set.
    if (!multiple_) return {};
    std::vector<InspectorFieldValues> others;
    for (const auto& other : othersSelected_)
        if (other) others.push_back(inspectorFieldValues(*other, dates_));
    return sharedFields(own, others);
}

bool InspectorPanel::isShared(InspectorField field) const {
    return std::find(shared_.begin(), shared_.end(), field) != shared_.end();
}

void InspectorPanel::fillFields(bool keepTyping) {
    // Without keepTyping, every field is cleared, including any still being typed in.
    clearPanel(keepTyping ? edited_ : std::set<QWidget*>{});
    if (!readableMetadata_) return;
    const InspectorFieldValues values = inspectorFieldValues(*readableMetadata_, dates_);
    shared_ = sharedFieldsOfSelection(values);
    const QString several = tr("Several values");
    auto fill = [&](ZVTextSourceField* field, const QString& text) {
        const InspectorField kind = fieldOf_.at(field);
        const DataSource source = fieldSource(kind, values.source);
        // Example: two images whose cities Paris and Lyon both come from their files give an empty
        // city field with "Several values" as its prompt.
        const bool hidden = multiple_ && source == DataSource::file && !isShared(kind);
        // Recorded even for fields being typed in. A hidden value is recorded as empty, so leaving
        // such a field blank sends nothing.
        drawn_[field] = Drawn{hidden ? QString() : text, source};
        // What the user is typing stays, to be sent when the field is left.
        if (edited_.count(field)) return;
        field->setSource(source);
        field->setText(hidden ? QString() : text);
        field->setPlaceholderText(hidden ? several : QString());
        // Cursor at 0 shows the beginning of a long value.
        field->setCursorPosition(0);
    };
    fill(descriptionField_, values.description);
    fill(locationField_, values.location);
    fill(cityField_, values.city);
    fill(stateField_, values.state);
    fill(countryField_, values.country);
    fill(latitudeField_, values.latitude);
    fill(longitudeField_, values.longitude);
    fill(dateField_, values.date);
    drawnPeopleSource_ = values.source.people;
    // The people differ as any other field can: typing replaces them in all.
    const bool peopleHidden =
        multiple_ && drawnPeopleSource_ == DataSource::file && !isShared(InspectorField::people);
    // Hidden people are recorded as no list, matching what the field is given.
    drawnPeople_ = peopleHidden ? std::nullopt : values.people;
    if (!edited_.count(peopleTokensField_)) {
        peopleTokensField_->setTokens(drawnPeople_, drawnPeopleSource_);
        peopleTokensField_->input()->setPlaceholderText(peopleHidden ? several : QString());
    }
}

// ---- Editing

void InspectorPanel::beganEditing(QWidget* field) {
    // saveDidClick ends the edit of the field typed in last.
    activeTextField_ = field;
    edited_.insert(field);
}

// Returns false only for an unknown widget or a refused value, which makes saveDidClick cancel the
// save.
bool InspectorPanel::endEditing(QWidget* widget, bool saving) {
    const auto kind = fieldOf_.find(widget);
    if (kind == fieldOf_.end()) {
        printLine("InspectorPanel: NSTextFieldDelegate handles not all cases");
        return false;
    }
    auto* textField = qobject_cast<ZVTextSourceField*>(widget);
    ZVTextSourceProtocol* sourceShown = textField ? static_cast<ZVTextSourceProtocol*>(textField)
                                                  : static_cast<ZVTextSourceProtocol*>(peopleTokensField_);
    // Text still in the token field's input becomes a token before the tokens are read.
    if (kind->second == InspectorField::people) peopleTokensField_->tokenizeInput();
    const ReadableMetadata* base = editBase();
    // With nothing to edit, the typing is dropped and counts as handled.
    if (!readableMetadata_ || !base) {
        edited_.erase(widget);
        return true;
    }

    // Only a value the user changed is validated and sent: passing through a
    // field leaves its value (and a date's time of day) as it is.
    FieldEditResult result;
    std::optional<std::vector<std::string>> tokens;
    QString typed;
    if (textField) {
        typed = textField->text();
        const Drawn& drawn = drawn_[textField];
        // An unchanged value restores its saved or modified colour and sends nothing.
        if (typed == drawn.text) {
            edited_.erase(widget);
            textField->setSource(drawn.source);
            return true;
        }
        result = editField(kind->second, base, typed.toStdString(), dates_);
    } else {
        tokens = peopleTokensField_->objectValue();
        // Tokens equal to the drawn ones, including both being absent, count as unchanged.
        if (tokens == drawnPeople_) {
            edited_.erase(widget);
            peopleTokensField_->setSource(drawnPeopleSource_);
            return true;
        }
        result = editPeople(base, tokens);
    }

    if (!result.accepted) {
        // The field stays in editing with what was typed; a date that does
        // not read, and any refusal that stops a save, are shown and beeped.
        if (result.invalid || saving) {
            // A null source shows the invalid colour.
            sourceShown->setSource(std::nullopt);
            send(UserAction::inspector{InspectorUserAction::error{}});
        }
        QPointer<QWidget> keep(widget);
        // Focus returns on the next event loop turn, after the focus change that ended the edit.
        // The guarded pointer covers a field deleted in between.
        QTimer::singleShot(0, widget, [keep] {
            if (keep && keep->isVisible() && !keep->hasFocus()) keep->setFocus(Qt::OtherFocusReason);
        });
        return false;
    }

    edited_.erase(widget);
    // An accepted result without metadata sends nothing.
    if (!result.metadata) return true;
    // Recorded before sending: the store may redraw every field while it is sent.
    sourceShown->setSource(DataSource::user);
    if (textField) {
        drawn_[textField] = Drawn{typed, DataSource::user};
    } else {
        drawnPeople_ = tokens;
        drawnPeopleSource_ = DataSource::user;
    }
    send(UserAction::inspector{InspectorUserAction::update{result.metadata}});
    return true;
}

// ---- Gestures

void InspectorPanel::saveDidClick() {
    // An edit in progress ends first with saving set, so a refusal is shown and the save is not
    // sent.
    if (activeTextField_ && edited_.count(activeTextField_)) {
        if (!endEditing(activeTextField_, true)) return;
    }
    send(UserAction::inspector{InspectorUserAction::save{}});
    track("Inspector-SavedMetadata");
}

void InspectorPanel::reloadDidClick() {
    // What was being typed goes with the rest of the changes.
    edited_.clear();
    send(UserAction::inspector{InspectorUserAction::reload{}});
    track("Inspector-ClearedMetadata");
}

void InspectorPanel::didClickExpand() {
    // The small map goes to full opacity before the big map opens.
    mapView_->setMapOpacity(1.0);
    LocatedPlaceRef place;
    if (readableMetadata_ && readableMetadata_->metadata()->place) {
        const auto& location = readableMetadata_->metadata()->place;
        // The place is titled by its sublocation, or by an empty text. Without a place the big map
        // opens with a null place.
        place = std::make_shared<LocatedPlace>(location->sublocation.value_or(std::string()), location);
    }
    send(UserAction::inspector{InspectorUserAction::showFullScreenView{TopView(TopView::mapView{place})}});
}

void InspectorPanel::didClickApply() {
    send(UserAction::places{PlacesUserAction::didApplyActivePlaceToMetadata{}});
    track("Inspector-AppliedLocationSearchToMetadata");
}

void InspectorPanel::didEndEditingSearchField(const QString& text) {
    send(UserAction::places{PlacesUserAction::didEnterLocationSearch{text.toStdString()}});
    track("Inspector-LocationSearch");
}

void InspectorPanel::didClickLocations(QWidget* sender) {
    if (!sender) return;
    // A second click on the button closes the open list instead of opening another.
    if (attachedWindow_) {
        closeAttachedWindow();
        return;
    }
    auto* list = new LocatedPlaceListController();
    // Every stored place: a bare one is resolved when chosen.
    if (const DataState* state = currentState()) {
        for (const PlaceRef& place : state->places->places) {
            // Null stored places are left out of the list.
            if (place) list->list.push_back(place);
        }
    }
    list->getObjectTitle = [](const PlaceRef& place) {
        // Named places show their name, and the others their search text.
        if (auto named = std::dynamic_pointer_cast<NamedPlace>(place)) return named->name;
        return place->searchText;
    };
    list->reloadData();
    QPointer<InspectorPanel> self(this);
    list->didSelecListItemAtIndexBlock = [self](const PlaceRef& place) {
        if (!self) return;
        self->send(UserAction::places{PlacesUserAction::didActivateUserPlace{place}});
        self->closeAttachedWindow();
        self->track("Inspector-AppliedStoredLocation");
    };
    attachedWindow_ = AttachedWindow::create(sender, list, QSize(300, 100), false);
    // The list is deleted here only when no window could be made.
    if (!attachedWindow_) delete list;
}

void InspectorPanel::closeAttachedWindow() {
    if (!attachedWindow_) return;
    QWidget* window = attachedWindow_;
    // The pointer is cleared before hiding, so a call during the hide returns early.
    attachedWindow_ = nullptr;
    window->hide();
    // Possibly closed from its own click: let the click finish first.
    window->deleteLater();
}

void InspectorPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding the panel also closes its attached list.
    closeAttachedWindow();
}

}  // namespace zt::ui
