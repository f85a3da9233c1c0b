// The inspector over the real data reducer and the real exiftool: select a
// copy of a photo, type a description, a person and a city, save, and find
// them in the file and, after a reload, in the inspector as the file's.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "AppLogic/Actions/ActionPrinter.h"
#include "interface/controls/text/ZVTextField.h"
#include "interface/controls/text/ZVTokenSourceField.h"
#include "interface/panels/inspector/InspectorPanel.h"
#include "metadata/exiftool/ExifWorker.h"
#include "tests/AppLogic/Data/DataTestSupport.h"
#include "tests/interface/inspector/InspectorTestSupport.h"
#include "tests/metadata/reading/XmpJpeg.h"

namespace zt::ui {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// What exiftool itself reads from the file, by group and tag name.
nlohmann::json readWithExiftool(const fs::path& file) {
    QProcess exiftool;
    exiftool.start(QString::fromStdString(ExifWorker::executablePath()),
                   {"-j", "-G1", "-charset", "iptc=UTF8", QString::fromStdString(file.string())});
    if (!exiftool.waitForFinished(60000)) return {};
    const auto all = nlohmann::json::parse(exiftool.readAllStandardOutput().toStdString(), nullptr, false);
    return all.is_array() && !all.empty() ? all[0] : nlohmann::json{};
}

std::vector<std::string> asList(const nlohmann::json& value) {
    if (value.is_array()) return value.get<std::vector<std::string>>();
    if (value.is_string()) return {value.get<std::string>()};
    return {};
}

class InspectorEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zt::testing::pinLocale();
        ExifWorker::shared().createTool();
    }

    void SetUp() override {
        const fs::path photos = h.temp / "Photos";
        fs::create_directories(photos);
        photo = photos / "lake.jpg";
        fs::copy_file(fs::path(ZT_FIXTURES) / "exif-iptc-gps.jpg", photo);
        folder = zt::testing::folderAt(photos);
        item = GalleryItem::make(photo, folder);
        // A big thumbnail ready, as the gallery would have made it.
        const QImage square = QImage(QString::fromStdString(photo.string()))
                                  .scaled(256, 256)
                                  .convertToFormat(QImage::Format_RGBA8888);
        auto thumbnail = std::make_shared<RgbaImage>();
        thumbnail->width = square.width();
        thumbnail->height = square.height();
        thumbnail->pixels.assign(square.constBits(), square.constBits() + square.sizeInBytes());
        item->thumbnailBig = thumbnail;

        DataContext context = h.context();
        context.metadataReader = std::make_shared<FileMetadataReader>();
        context.writerServices.tagWriter = &ExifWorker::shared();
        context.dispatch = [this](const DataAction& action) { store->dispatch(action); };
        reducer = std::make_unique<DataReducer>(context);
        // No backup copy, no renaming: the file is written in place.
        auto settings = std::make_shared<const SettingsData>(
            std::make_shared<const ImageFileSettingsData>(std::vector<ImageType>{ImageType::jpg}, false, false), false,
            nullptr, std::make_shared<const RecentlyUsedNLTTags>(), true);
        DataState initial(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(GalleryItems{item}),
                          std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, GalleryItemSet{}),
                          std::make_shared<const ActiveData>(folder), std::make_shared<const PlacesData>(),
                          std::make_shared<const PeopleData>(), settings);
        store = std::make_unique<DataStoreCore>(
            [this](const DataAction& action, const DataState& state) { return reducer->reduce(action, state); },
            std::move(initial));

        env.dataStore = store.get();
        env.mainQueue = h.queue.get();
        // The interpreter's cases that the gallery and the inspector use.
        env.perform = [this](const UserAction& action) {
            performed.push_back(describe(action));
            if (auto* gallery = std::get_if<UserAction::gallery>(&action.value)) {
                if (auto* activate = std::get_if<GalleryUserAction::activate>(&gallery->action.value)) {
                    store->dispatch(DataAction::selectGalleryItems{activate->galleryItems});
                }
            } else if (auto* inspector = std::get_if<UserAction::inspector>(&action.value)) {
                std::visit(
                    [this](const auto& c) {
                        using C = std::decay_t<decltype(c)>;
                        if constexpr (std::is_same_v<C, InspectorUserAction::update>) {
                            store->dispatch(DataAction::updateMetadata{c.metadata});
                        } else if constexpr (std::is_same_v<C, InspectorUserAction::save>) {
                            store->dispatch(DataAction::saveMetedataToSelectedGalleryItems{});
                        } else if constexpr (std::is_same_v<C, InspectorUserAction::reload>) {
                            store->dispatch(DataAction::loadActiveGalleryItemMetadata{});
                        }
                    },
                    inspector->action.value);
            }
        };
        window = std::make_unique<QWidget>();
        panel = zt::testing::openInspector(env, *window);
    }

    // Kept as a build artefact.
    void picture(const char* name) {
        QApplication::processEvents();
        QDir().mkpath(ZT_BINARY_DIR "/screenshots");
        window->grab().save(QString(ZT_BINARY_DIR "/screenshots/") + name);
    }

    void select(const GalleryItemRef& image) {
        env.perform(UserAction::gallery{GalleryUserAction::activate{GalleryItemSet{image}}});
        QApplication::processEvents();  // the panel draws after the gesture
    }

    // Types into the people field, ends its edit with Return and saves.
    void addPeopleAndSave(const char* typed) {
        auto* people = find<ZVTokenSourceField>("peopleTokensField");
        people->input()->setFocus();
        QTest::keyClicks(people->input(), typed);
        QTest::keyClick(people->input(), Qt::Key_Return);
        QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
        QApplication::processEvents();
    }

    template <class T = ZVTextSourceField>
    T* find(const char* name) {
        return panel->findChild<T*>(name);
    }

    zt::testing::Harness h;
    fs::path photo;
    std::shared_ptr<FolderItem> folder;
    GalleryItemRef item;
    std::unique_ptr<DataReducer> reducer;
    std::unique_ptr<DataStoreCore> store;
    PanelEnvironment env;
    std::vector<std::string> performed;
    std::unique_ptr<QWidget> window;
    InspectorPanel* panel = nullptr;
};

TEST_F(InspectorEndToEnd, TypedValuesAreSavedIntoTheFileAndReadBackAsTheFiles) {
    picture("inspector-nothing-selected.png");
    env.perform(UserAction::gallery{GalleryUserAction::activate{GalleryItemSet{item}}});
    QApplication::processEvents();  // the panel draws after the gesture
    ASSERT_TRUE(panel->isEditable());
    ZVTextSourceField* description = find("descriptionField");
    ZVTextSourceField* city = find("cityField");
    ZVTextSourceField* date = find("dateField");
    auto* people = find<ZVTokenSourceField>("peopleTokensField");
    EXPECT_EQ(description->text(), "Picnic by the river");
    EXPECT_EQ(date->text(), "Jul 14, 2021");
    EXPECT_EQ(people->objectValue(), (Names{"Ann", "Bob"}));

    description->setFocus();
    description->selectAll();
    QTest::keyClicks(description, "Lunch at the lake");
    QTest::keyClick(description, Qt::Key_Tab);
    // Passing through the date field must not touch the capture time.
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Tab);
    people->input()->setFocus();
    QTest::keyClicks(people->input(), "Cl");
    QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\u00e9"));
    QApplication::sendEvent(people->input(), &accented);
    QTest::keyClicks(people->input(), "o");
    QTest::keyClick(people->input(), Qt::Key_Return);
    city->setFocus();
    city->selectAll();
    QTest::keyClicks(city, "Annecy");
    picture("inspector-editing.png");
    // Saved while the city is still being typed: its edit goes first.
    QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(std::count(performed.begin(), performed.end(), "inspector(ZarvoTag.InspectorUserAction.save)"), 1);

    const nlohmann::json tags = readWithExiftool(photo);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.value("IPTC:Caption-Abstract", ""), "Lunch at the lake");
    EXPECT_EQ(tags.value("XMP-dc:Description", ""), "Lunch at the lake");
    EXPECT_EQ(tags.value("IPTC:City", ""), "Annecy");
    EXPECT_EQ(asList(tags["IPTC:Keywords"]), (Names{"Ann", "Bob", "Cl\u00e9o"}));
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal", ""), "2021:07:14 09:30:05");

    // A save ends the editing; selecting the written image again reads it
    // from the file, as does the reload button.
    EXPECT_FALSE(panel->isEditable());
    const GalleryItemRef written = store->state().gallery->items.back();
    env.perform(UserAction::gallery{GalleryUserAction::activate{GalleryItemSet{written}}});
    QApplication::processEvents();
    ASSERT_TRUE(panel->isEditable());
    QTest::mouseClick(find<QPushButton>("reloadButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(description->text(), "Lunch at the lake");
    EXPECT_EQ(city->text(), "Annecy");
    EXPECT_EQ(people->objectValue(), (Names{"Ann", "Bob", "Cl\u00e9o"}));
    const MetadataSource& source = store->state().active->imageEditing->metadata->source();
    EXPECT_EQ(source, MetadataSource{});  // every value is the file's
    for (QWidget* field : {static_cast<QWidget*>(description), static_cast<QWidget*>(city),
                           static_cast<QWidget*>(people)}) {
        EXPECT_FALSE(field->font().bold()) << field->objectName().toStdString();
    }
    EXPECT_EQ(people->tokenStyle(), ZVTokenSourceField::TokenStyle::plainSquared);
    picture("inspector-saved.png");
}

// A group tag that names a person the image already has: the file names each
// person once, in its IPTC keywords and in its XMP subject alike.
TEST_F(InspectorEndToEnd, AGroupTagBesideAPersonPresentWritesEachPersonOnce) {
    store->dispatch(DataAction::updatePeople{{"#family=Ann,Bob Smith"}});
    select(item);
    ASSERT_EQ(find<ZVTokenSourceField>("peopleTokensField")->objectValue(), (Names{"Ann", "Bob"}));
    addPeopleAndSave("#family,");

    const nlohmann::json tags = readWithExiftool(photo);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(asList(tags["IPTC:Keywords"]), (Names{"Ann", "Bob", "Bob Smith"}));
    EXPECT_EQ(asList(tags["XMP-dc:Subject"]), (Names{"Ann", "Bob", "Bob Smith"}));
}

// A file whose XMP repeats a property, as one raw converter writes it: what
// it holds only in XMP shows, and a person added is saved beside the people
// it held, with nothing else of the file lost.
TEST_F(InspectorEndToEnd, XmpThatRepeatsAPropertyIsShownAndKeptWhenAPersonIsAdded) {
    const fs::path made = photo.parent_path() / "converted.jpg";
    ASSERT_TRUE(zt::testing::writeJpegWithXmp(fs::path(ZT_FIXTURES) / "iptc-only-caption.jpg",
                                              zt::testing::packetWithRepeatedProperty(), made));
    const nlohmann::json before = readWithExiftool(made);
    ASSERT_EQ(before.value("XMP-dc:Description", ""), "Picnic by the river");
    select(GalleryItem::make(made, folder));
    ASSERT_TRUE(panel->isEditable());
    EXPECT_EQ(find("descriptionField")->text(), "Picnic by the river");
    EXPECT_EQ(find("cityField")->text(), "Krak\u00f3w");
    ASSERT_EQ(find<ZVTokenSourceField>("peopleTokensField")->objectValue(), (Names{"Ann", "Bob"}));
    addPeopleAndSave("Cleo,");

    const nlohmann::json after = readWithExiftool(made);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(asList(after["XMP-dc:Subject"]), (Names{"Ann", "Bob", "Cleo"}));
    EXPECT_EQ(asList(after["IPTC:Keywords"]), (Names{"Ann", "Bob", "Cleo"}));
    EXPECT_EQ(after.value("XMP-dc:Description", ""), "Picnic by the river");
    EXPECT_EQ(after.value("XMP-photoshop:City", ""), "Krak\u00f3w");
}

}  // namespace
}  // namespace zt::ui
