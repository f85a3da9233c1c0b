/*
 * Four editor logics, for places, people, relationships and GEDCOM names, share one pattern. setup
 * clears the held list, titles the text editor, asks the store to reload the list and subscribes.
 * Each state first gives the editor the refusal for the logic's list file, then runs the logic's
 * handler, which replaces the editor's text only when its list changed. update sends the edited
 * text; save sends the text, the save action and finishEditing, in that order. The GEDCOM logic
 * also imports a file on a worker thread and hands the names back on the main thread.
 */
#include "interface/panels/texteditor/EditorLogics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <QThreadPool>

#include <memory>

#include "AppLogic/Settings/Settings.h"
#include "interface/panels/texteditor/Gedcom.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/ListFiles.h"

namespace zt::ui {

// Every entry is followed by a newline, the last one too: {"a", "b"} gives "a\nb\n", and an empty
// list gives an empty string.
std::string linesText(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry;
        text += '\n';
    }
    return text;
}

// The count is the number of tokens parsePeopleTokens finds, which need not equal the number of
// lines.
std::size_t ListEditorLogic::entryCount(const std::string& text) const { return parsePeopleTokens(text).size(); }

void ListEditorLogic::subscribe(std::function<void(const DataState&)> onState) {
    // An earlier subscription is ended first, so calling setup again does not deliver each state
    // twice.
    disposeBag_.dispose();
    // Every state also tells the panel whether the list's file was refused.
    onState_ = [this, onState = std::move(onState)](const DataState& state) {
        const std::string file = listFileName();
        // The places file is looked up among the places refusals; every other file name among the
        // people refusals.
        const ListRefusals& refused =
            file == Settings::PlacesSettings::fileName ? state.places->refused : state.people->refused;
        const auto refusal = refused.find(file);
        textEditor_.showRefusal(refusal == refused.end() ? std::nullopt : std::optional(refusal->second));
        onState(state);
        textEditor_.answerDrawn();
    };
    // Without a store, onState_ is still set but nothing is subscribed.
    if (!env_.dataStore) return;
    // The panel owns this logic and ends the subscription with it.
    disposeBag_ << env_.dataStore->subscribe([this](const DataState& state) { draw_.receive(state); });
    // The store's states go through draw_ rather than straight to the handler.
    draw_.drawNow();
}

namespace {

// Actions are performed in list order.
void performAll(PanelEnvironment& env, std::initializer_list<UserAction> actions) {
    for (const auto& action : actions) env.perform(action);
}

}  // namespace

// Places

void PlacesEditorLogic::save(const std::optional<std::string>& text) {
    // The text is applied first, then saved, then editing finishes; saving before the update would
    // write the old list.
    performAll(env_, {UserAction::places{PlacesUserAction::updatePlaces{text}}, UserAction::places{PlacesUserAction::save{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
}

void PlacesEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::places{PlacesUserAction::updatePlaces{text}});
}

std::size_t PlacesEditorLogic::entryCount(const std::string& text) const { return parsePlacesText(text).size(); }

void PlacesEditorLogic::setup() {
    places_.clear();
    textEditor_.setTitle("Custom Places List");
    env_.perform(UserAction::places{PlacesUserAction::reload{}});
    subscribe([this](const DataState& state) {
        const auto& places = state.places->places;
        // places_ starts cleared, so a store whose list is empty leaves the editor's text
        // untouched on the first state.
        if (placeListsEqual(places, places_)) return;
        places_ = places;
        textEditor_.setText(joinPlaces(places_));
    });
}

std::string PlacesEditorLogic::listFileName() const { return Settings::PlacesSettings::fileName; }

// People

std::string PeopleEditorLogic::listFileName() const { return Settings::PeopleSettings::peopleFileName; }

void PeopleEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::people{PeopleUserAction::updatePeople{text}},
                      UserAction::people{PeopleUserAction::savePeople{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
}

void PeopleEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::people{PeopleUserAction::updatePeople{text}});
}

void PeopleEditorLogic::switchChanged(bool isOn) {
    env_.perform(UserAction::people{PeopleUserAction::makeContactsLookup{isOn}});
}

void PeopleEditorLogic::setup() {
    static const std::string switchTitle = "Enable Contacts Lookup";
    people_.clear();
    textEditor_.setTitle("People List");
    // The switch is shown from the current settings before the reload, then refreshed on every
    // state, even when the people list is unchanged.
    if (env_.dataStore) textEditor_.showSwitch(switchTitle, env_.dataStore->state().settings->contactsLookupEnabled);
    env_.perform(UserAction::people{PeopleUserAction::reloadPeople{}});
    subscribe([this](const DataState& state) {
        textEditor_.showSwitch(switchTitle, state.settings->contactsLookupEnabled);
        if (state.people->people == people_) return;
        people_ = state.people->people;
        textEditor_.setText(linesText(people_));
    });
}

// Relationships

std::string RelationshipsEditorLogic::listFileName() const {
    return Settings::PeopleSettings::relationshipsFileName;
}

void RelationshipsEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::people{PeopleUserAction::updateRelationships{text}},
                      UserAction::people{PeopleUserAction::saveRelationships{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
}

void RelationshipsEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::people{PeopleUserAction::updateRelationships{text}});
}

void RelationshipsEditorLogic::setup() {
    relationships_.clear();
    textEditor_.setTitle("Relationship Manager");
    env_.perform(UserAction::people{PeopleUserAction::reloadRelationships{}});
    subscribe([this](const DataState& state) {
        if (state.people->relationships == relationships_) return;
        relationships_ = state.people->relationships;
        textEditor_.setText(linesText(relationships_));
    });
}

// GEDCOM names

std::string GedcomEditorLogic::listFileName() const { return Settings::PeopleSettings::gedcomFileName; }

void GedcomEditorLogic::save(const std::optional<std::string>& text) {
    performAll(env_, {UserAction::people{PeopleUserAction::updateGedcomPeople{text}},
                      UserAction::people{PeopleUserAction::saveGedcomPeople{}},
                      UserAction::settings{SettingsUserAction::finishEditing{}}});
    // The event is recorded after the three actions.
    env_.trackEvent("GEDCOM-Save");
}

void GedcomEditorLogic::update(const std::optional<std::string>& text) {
    env_.perform(UserAction::people{PeopleUserAction::updateGedcomPeople{text}});
    env_.trackEvent("GEDCOM-Update");
}

void GedcomEditorLogic::setup() {
    people_.clear();
    textEditor_.setTitle("GEDCOM Names");
    textEditor_.showImportButton();
    env_.perform(UserAction::people{PeopleUserAction::reloadPeople{}});
    subscribe([this](const DataState& state) {
        if (state.people->peopleGedcom == people_) return;
        people_ = state.people->peopleGedcom;
        textEditor_.setText(linesText(people_));
    });
}

void GedcomEditorLogic::importFile() {
    // Modeless: the user may keep working while the dialog is open.
    auto* dialog = new QFileDialog(dialogParent_, QStringLiteral("Select the GEDCOM file to import"),
                                   QString::fromStdString(Settings::Program::userHomeDirectory().string()),
                                   QStringLiteral("GEDCOM (*.ged *.GED)"));
    dialog->setObjectName("gedcomImportDialog");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    QPointer<QWidget> panel = dialogParent_;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [this, panel](const QStringList& files) {
        // Only the first file is parsed, and nothing happens once the panel is gone.
        if (!panel || files.isEmpty()) return;
        parseGedcomFile(files.front().toStdString());
    });
    dialog->show();
    env_.trackEvent("GEDCOM-Import");
}

void GedcomEditorLogic::parseGedcomFile(const std::string& path) {
    // A family file may be large: it is read on a worker, and the names come
    // back to the panel (nothing arrives once the panel is gone).
    QPointer<QWidget> panel = dialogParent_;
    // The import is shared by both lambdas, so the worker's result reaches the main thread without
    // another copy.
    QThreadPool::globalInstance()->start([this, panel, path] {
        auto import = std::make_shared<GedcomImport>(readGedcomNames(path));
        if (import->failure) printLine(*import->failure);
        // Names over the byte limit are only counted and logged here; they still arrive through
        // names.
        if (import->skipped > 0)
            printLine("GEDCOM: skipped names longer than " + std::to_string(kMaxGedcomNameBytes) + " bytes in " +
                      path + ": " + std::to_string(import->skipped));
        // The panel is asked after only on the main thread, where it dies.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, panel, import] {
                if (!panel) return;
                // The text is replaced only when the import produced names; showImportRefusal runs
                // on every import, with or without a failure.
                if (import->names) textEditor_.setText(*import->names);
                // The user pressed Import: a refusal is said where they look.
                textEditor_.showImportRefusal(import->failure);
                // The parse event is recorded only when the panel still exists.
                env_.trackEvent("GEDCOM-Parse");
            },
            Qt::QueuedConnection);
    });
}

}  // namespace zt::ui
