/*
 * Checks the sectioned data source directly and through the item model, on a fixture of two titled
 * sections with one and two rows. Rows and arrays are compared by address, since sections are told
 * apart by identity and not by content. The cases cover titles and child counts, differing numbers
 * of titles and arrays, the Qt tree built on top, and an index that outlives a rebuild.
 */
#include "ui/quorvane/lists/common/VXSectionedDataSource.h"
#include "ui/quorvane/lists/common/VXSectionedItemModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

using lists::VXOutlineItem;
using lists::VXSectionedDataSource;
using lists::VXSectionRows;
using lists::VXSectionRowsPtr;

// The description is the text the source is expected to give for a row.
class NamedRow final : public lists::VXSectionedItem {
public:
    explicit NamedRow(QString name) : name_(std::move(name)) {}
    [[nodiscard]] QString description() const override { return name_; }

private:
    QString name_;
};

std::shared_ptr<NamedRow> row(const char* name) {
    return std::make_shared<NamedRow>(QString::fromLatin1(name));
}

// Each call allocates a new array, so two calls with the same rows give equal contents at
// different addresses.
VXSectionRowsPtr rows(VXSectionRows list) {
    return std::make_shared<VXSectionRows>(std::move(list));
}

// Two sections as the home list fills them: "Account" with one row, "Services" with two.
class SectionedDataSourceTest : public ::testing::Test {
protected:
    SectionedDataSourceTest() {
        source.setSections({QStringLiteral("Account"), QStringLiteral("Services")});
        source.setItems({rows({requests}), rows({account, location})});
    }

    // The fixture shares ownership of the rows, so they stay alive and comparable by address when
    // a test replaces the arrays.
    std::shared_ptr<NamedRow> requests = row("2 Friend Requests");
    std::shared_ptr<NamedRow> account = row("demo");
    std::shared_ptr<NamedRow> location = row("Location");
    VXSectionedDataSource source;
};

TEST_F(SectionedDataSourceTest, SectionsAreRowArraysTitledByPositionAndRowsAreLeaves) {
    EXPECT_EQ(source.numberOfChildrenOfItem({}), 2);
    const VXOutlineItem services = source.child(1, {});
    EXPECT_EQ(services.section, source.items()[1].get());
    EXPECT_TRUE(source.isItemExpandable(services));
    EXPECT_EQ(source.objectValueForItem(services), QStringLiteral("Services"));
    EXPECT_EQ(source.numberOfChildrenOfItem(services), 2);

    const VXOutlineItem second = source.child(1, services);
    EXPECT_EQ(second.row, location.get());
    EXPECT_FALSE(source.isItemExpandable(second));
    EXPECT_EQ(source.numberOfChildrenOfItem(second), 0);
    EXPECT_EQ(source.objectValueForItem(second), QStringLiteral("Location"));
    // Row 2 is one past the last of two; a request out of range gives the top-level entry.
    EXPECT_TRUE(source.child(2, services).isTopLevel());
    EXPECT_TRUE(source.child(-1, {}).isTopLevel());
}

TEST_F(SectionedDataSourceTest, EqualButDistinctRowArraysKeepTheirOwnTitles) {
    // The same row in both sections: the arrays are equal, only their identity tells them
    // apart.
    source.setItems({rows({account}), rows({account})});
    EXPECT_EQ(*source.items()[0], *source.items()[1]);
    EXPECT_EQ(source.objectValueForItem(source.child(0, {})), QStringLiteral("Account"));
    EXPECT_EQ(source.objectValueForItem(source.child(1, {})), QStringLiteral("Services"));
    // Same content as both held arrays but an address of its own, so no title is found.
    const VXSectionRows stranger{account};
    EXPECT_EQ(source.objectValueForItem({.section = &stranger}), QString());
}

TEST_F(SectionedDataSourceTest, TitlesDecideTheSectionsShown) {
    // Both row arrays are still held, yet without titles the count is 0.
    source.setSections({});
    EXPECT_EQ(source.numberOfChildrenOfItem({}), 0);
    // A title whose row array is missing shows no section instead of reading past the end.
    source.setSections(
        {QStringLiteral("Account"), QStringLiteral("Services"), QStringLiteral("Location")});
    // Three titles over two arrays: the count follows the titles, while asking for the third
    // section gives the empty entry.
    EXPECT_EQ(source.numberOfChildrenOfItem({}), 3);
    EXPECT_TRUE(source.child(2, {}).isTopLevel());
}

TEST_F(SectionedDataSourceTest, ModelShowsTheOutlineAsATwoLevelTree) {
    lists::VXSectionedItemModel model(source);
    // The tester runs its consistency checks on construction and aborts the program on a
    // violation; declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex services = model.index(1, 0);
    EXPECT_TRUE(model.isSection(services));
    EXPECT_EQ(model.data(services, Qt::DisplayRole).toString(), QStringLiteral("Services"));
    EXPECT_EQ(model.rowObject(services), nullptr);
    ASSERT_EQ(model.rowCount(services), 2);

    const QModelIndex second = model.index(1, 0, services);
    EXPECT_FALSE(model.isSection(second));
    EXPECT_EQ(model.parent(second), services);
    EXPECT_EQ(model.rowObject(second), location.get());
    EXPECT_EQ(model.data(second, Qt::DisplayRole).toString(), QStringLiteral("Location"));
    EXPECT_EQ(model.rowCount(second), 0);
    EXPECT_FALSE(model.index(2, 0, services).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
}

TEST_F(SectionedDataSourceTest, IndexKeptAcrossARebuildFindsNothing) {
    lists::VXSectionedItemModel model(source);
    // A plain QModelIndex, unlike a persistent one, is not invalidated by the model reset, so it
    // keeps the old array's address for the checks below.
    const QModelIndex kept = model.index(0, 0, model.index(1, 0));
    ASSERT_EQ(model.rowObject(kept), account.get());
    // The rebuild replaces the arrays; the old index names an array that the source no
    // longer holds (kept alive here, so that no new array takes its address).
    const std::vector<VXSectionRowsPtr> old = source.items();
    source.setSections({QStringLiteral("Services")});
    source.setItems({rows({account})});
    model.reloadData();
    // The address is no longer held, so the entry is empty and its row null, though account itself
    // is still in the source.
    EXPECT_EQ(model.rowObject(kept), nullptr);
    EXPECT_FALSE(model.parent(kept).isValid());
    EXPECT_EQ(model.rowObject(model.index(0, 0, model.index(0, 0))), account.get());
}

} // namespace
