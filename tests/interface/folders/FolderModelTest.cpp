/*
 * Tests the sidebar's folder model over the on-disk fixture. It must pass Qt's model tester
 * through resets and lazy fetches, list a folder's children only after they are fetched, and keep
 * existing indexes valid when the items re-list themselves. A message handler collects whatever
 * the tester warns about, so a test can fail on those warnings.
 */
#include "interface/panels/folders/FolderModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "tests/interface/folders/FolderFixture.h"

namespace zt::ui {
namespace {

using testing::FolderFixture;

// Collects what the model tester reports.
std::vector<std::string>* testerMessages = nullptr;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug output is ignored; warnings and worse, which the tester emits in Warning mode, are
    // kept only while testerMessages is set.
    if (testerMessages && type != QtDebugMsg) testerMessages->push_back(message.toStdString());
}

QStringList titles(const FolderModel& model, const QModelIndex& parent = {}) {
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) out << model.index(row, 0, parent).data().toString();
    return out;
}

TEST(FolderModel, PassesTheModelTesterThroughResetsAndLazyListing) {
    FolderFixture fixture;
    std::vector<std::string> messages;
    testerMessages = &messages;
    // The earlier handler is put back once the model and tester are gone, so later tests log as
    // before.
    const auto previous = qInstallMessageHandler(collect);
    {
        FolderModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setFolders(fixture.folders());
        // Row 2 is Alpha, after the disabled and pinned entries.
        const QModelIndex alpha = model.index(2, 0);
        model.fetchMore(alpha);
        model.fetchMore(model.index(0, 0, alpha));
        // Row 1 is the pinned desktop entry; the two resets after it check that removing fetched
        // rows keeps the model consistent.
        model.fetchMore(model.index(1, 0));
        model.setFolders(std::make_shared<const FoldersData>(FoldersData::Items{fixture.alpha}, FoldersData::Items{}));
        model.setFolders(nullptr);
    }
    qInstallMessageHandler(previous);
    testerMessages = nullptr;
    // The streamed text is only built when the expectation fails, so front() is read only when the
    // list is not empty.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST(FolderModel, ListsSubFoldersOnlyWhenARowIsOpened) {
    FolderFixture fixture;
    FolderModel model;
    model.setFolders(fixture.folders());
    EXPECT_EQ(titles(model), (QStringList{"RECENTLY TAGGED", "DESKTOP FOLDER", "Alpha", "Empty"}));

    const QModelIndex alpha = model.index(2, 0);
    EXPECT_TRUE(model.hasChildren(alpha));
    EXPECT_FALSE(fixture.alpha->loaded) << "knowing there is a triangle lists nothing";
    // hasChildren is true, yet no rows exist until fetchMore lists them.
    EXPECT_EQ(model.rowCount(alpha), 0);
    EXPECT_FALSE(model.hasChildren(model.index(3, 0))) << "a folder of files only has no triangle";
    EXPECT_FALSE(model.hasChildren(model.index(0, 0))) << "the disabled entry opens nothing";
    EXPECT_FALSE(model.canFetchMore(model.index(0, 0)));

    ASSERT_TRUE(model.canFetchMore(alpha));
    model.fetchMore(alpha);
    EXPECT_TRUE(fixture.alpha->loaded);
    EXPECT_EQ(titles(model, alpha), (QStringList{"2019", "2020"})) << "hidden folders and files are left out";
    // Once listed, a folder does not fetch again.
    EXPECT_FALSE(model.canFetchMore(alpha));
    EXPECT_EQ(model.itemAt(model.index(0, 0, alpha))->isPinned, false);
    EXPECT_EQ(model.indexOf(*fixture.alpha->childItems[1]), model.index(1, 0, alpha));
}

TEST(FolderModel, KeepsShowingItsRowsWhenTheListIsReadAgainBehindItsBack) {
    FolderFixture fixture;
    FolderModel model;
    model.setFolders(fixture.folders());
    const QModelIndex alpha = model.index(2, 0);
    model.fetchMore(alpha);
    const QModelIndex year = model.index(0, 0, alpha);

    // The reducer re-lists loaded folders in place before the new list is drawn.
    fixture.alpha->loadChildItems();
    EXPECT_EQ(year.data().toString(), "2019");
    EXPECT_EQ(model.parent(year), alpha);
}

}  // namespace
}  // namespace zt::ui
