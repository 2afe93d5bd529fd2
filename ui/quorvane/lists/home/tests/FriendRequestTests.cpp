/*
 * Follows contact requests from the registry to the page that lists them and to the menu that
 * answers them. addRequest and dropRequest change the registry, the page refills its rows when the
 * fake clock has moved 100 ms, and accepting or declining ends in the commands that the fixture
 * records. Rows and menus work on copies of the request, so several tests drop the original first
 * and then use the copy. Nothing appears on a page until advanceMs has been called.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/AwaitingContact.h"
#include "core/api/AwaitingContactsUI.h"
#include "core/api/Group.h"
#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/lists/home/AwaitingContacts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lists::AwaitingContactsViewController;
using lists::MnuAwaitingContact;

// Counts what the page asks of its view, so that a test can tell one reload from several.
class RecordingPageView final : public lists::AwaitingContactsView {
public:
    void reloadData() override { ++reloads; }
    void hideNavigationBar() override { ++hidden; }
    int reloads = 0;
    int hidden = 0;
};

class FriendRequestTest : public hometest::HomeFixture {
protected:
    // The page gets view_ as a plain pointer and runs on the fixture's timers_, so it must not
    // outlive either. Its rows are still empty on return; a test moves the clock on before reading
    // them.
    AwaitingContactsViewController& makePage() {
        page_ = std::make_unique<AwaitingContactsViewController>(menus(), timers_);
        page_->setView(&view_);
        return *page_;
    }

    // The ids come in row order, so a comparison with the result also checks the sorting of the
    // rows.
    [[nodiscard]] std::vector<std::int64_t> rowIds() const {
        std::vector<std::int64_t> ids;
        for (const auto& item : page_->dataSource().items()) {
            ids.push_back(item->pAwaitingContact().requestId());
        }
        return ids;
    }

    // Membership of this group is what makes the accept action treat the asker as a known contact.
    // The group reference is given back once the contact has been added.
    void makeContactOfList(Q::Contact* contact) {
        Q::Group* list = api::VX_GetGroup(0, true);
        api::VX_AddGroupMember(list, contact);
        api::VX_ReleaseGroup(list);
    }

    // The page goes first, while view_ and the base fixture's timers and requests still exist.
    ~FriendRequestTest() override { page_.reset(); }

    RecordingPageView view_;
    std::unique_ptr<AwaitingContactsViewController> page_;
};

TEST_F(FriendRequestTest, RegistryCountAndPageFollowTheRequests) {
    std::vector<int> published;
    // The variable is read inside the callback, so the list holds the value seen at each
    // notification and not just the last one.
    auto watch = api::ScopedSubscription::Variable("Connection/AwaitingContacts", [&published] {
        published.push_back(api::VX_GetVariableInt("Connection/AwaitingContacts"));
    });
    makePage();
    // The first filling comes 0.1 s after the page is made.
    EXPECT_EQ(view_.reloads, 0);
    advanceMs(100);
    EXPECT_EQ(view_.reloads, 1);
    EXPECT_TRUE(rowIds().empty());

    // Three changes without any clock time between them: the count is published after each, as 1,
    // 2 and 1, but the page reloads once for all of them, which takes reloads from 1 to 2.
    addRequest(21, "hi");
    addRequest(22, "hello");
    dropRequest(21);
    EXPECT_EQ(published, (std::vector<int>{1, 2, 1}));
    advanceMs(100);
    EXPECT_EQ(view_.reloads, 2);
    EXPECT_EQ(rowIds(), std::vector<std::int64_t>{22});
    // One row is left, so 1 is the first index past the end.
    EXPECT_EQ(page_->dataSource().objectValueForRow(1), nullptr);
    EXPECT_EQ(page_->dataSource().objectValueForRow(-1), nullptr);
}

TEST_F(FriendRequestTest, RowsOutliveTheirRequestsWithOwnReferences) {
    AwaitingContact& record = addRequest(21, "hi", "Zed");
    Q::Contact* const asker = record.contact();
    // Taken before the page exists, so that the one reference added by the row can be told apart
    // from those of the request itself.
    const std::uint32_t serviceRefs = api::VX_GetRefCount(myService);
    makePage();
    advanceMs(100);
    // The row's copy is not on show itself.
    EXPECT_EQ(AwaitingContactsUI::Instance()->records().size(), 1U);
    EXPECT_EQ(api::VX_GetRefCount(myService), serviceRefs + 1);

    // The clock does not move after the drop, so the row is still listed and has to answer from
    // its own copy.
    dropRequest(21);
    const auto row = page_->dataSource().objectValueForRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->pAwaitingContact().contact(), asker);
    EXPECT_EQ(row->firstLineText(), QStringLiteral("Zed"));
    EXPECT_EQ(row->secondLineText(), QStringLiteral("hi"));

    // A menu opened now outlives the row.
    std::unique_ptr<MnuAwaitingContact> menu = page_->menuForRow(0);
    advanceMs(100);
    EXPECT_EQ(page_->dataSource().numberOfRows(), 0);
    // Request and row are both gone by now; the id 21 can come only from the menu's copy.
    menu->decline();
    ASSERT_EQ(acceptCalls_.size(), 1U);
    EXPECT_EQ(acceptCalls_[0].requestId, 21);
}

TEST_F(FriendRequestTest, EmptyNicknameAndMessageShowTheUsualTexts) {
    // Neither a message nor a nickname is given, which leaves both of the row's lines to their
    // fallback texts.
    addRequest(21);
    makePage();
    advanceMs(100);
    const auto row = page_->dataSource().objectValueForRow(0);
    EXPECT_EQ(row->firstLineText(), QStringLiteral("Friend Request"));
    EXPECT_EQ(row->secondLineText(), QStringLiteral("I'd like to add you to my contact list."));
}

TEST_F(FriendRequestTest, MenuOnlyOnARow) {
    addRequest(21);
    AwaitingContactsViewController& page = makePage();
    advanceMs(100);
    EXPECT_EQ(page.menuForRow(1), nullptr);
    EXPECT_EQ(page.menuForRow(-1), nullptr);
    const std::unique_ptr<MnuAwaitingContact> menu = page.menuForRow(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Awaiting Contact"));
    std::vector<std::string> titles;
    for (const auto& entry : menu->items()) {
        titles.push_back(entry.title.toStdString());
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Accept Contact", "Decline Contact", "View Profile"}));

    page.hideNavigationBar();
    EXPECT_EQ(view_.hidden, 1);
}

TEST_F(FriendRequestTest, AcceptingAContactSendsTheAnswerWithoutASheet) {
    AwaitingContact& record = addRequest(21);
    // Done before the menu acts: for a contact outside the list, accepting would raise the
    // question that the next test expects.
    makeContactOfList(record.contact());
    MnuAwaitingContact menu(lists::AwaitingContactRecord(record), menus());
    menu.perform(MnuAwaitingContact::Action::Accept);
    ASSERT_EQ(acceptCalls_.size(), 1U);
    EXPECT_EQ(acceptCalls_[0].service, myService);
    EXPECT_EQ(acceptCalls_[0].requestId, 21);
    EXPECT_TRUE(acceptCalls_[0].accepted);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(FriendRequestTest, AcceptingAStrangerOffersToAddThemBack) {
    struct Case {
        int button;
        bool adds;
    };
    // The two rounds press Yes (0) and No (1). Both send the acceptance; only Yes goes on to
    // AddContact.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.button);
        acceptCalls_.clear();
        addCalls_.clear();
        // Each round gets an id of its own, 3000000000 and 3000000001. Both lie above the signed
        // 32-bit maximum of 2147483647, so the target text compared below also shows that the id
        // was not narrowed.
        const long long id = 3'000'000'000LL + c.button;
        {
            MnuAwaitingContact menu(lists::AwaitingContactRecord(addRequest(id)), menus());
            menu.accept();
        }
        // The answer went at once; the question waits.
        ASSERT_EQ(acceptCalls_.size(), 1U);
        EXPECT_TRUE(acceptCalls_[0].accepted);
        ASSERT_EQ(alerts_.unanswered(), 1U);
        // The presenter keeps answered alerts as well, so in the second round the new one is the
        // last in the list.
        const ui::Alert& alert = alerts_.alerts().back();
        EXPECT_EQ(alert.message, QStringLiteral("Contact Accepted"));
        EXPECT_EQ(alert.informativeText,
                  QStringLiteral("This contact will now be able to see your online status. Would "
                                 "you like to add this contact to your contact list?"));
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_EQ(alert.sheetWindow, &mainWindow_);

        // The request and the menu are gone before the answer.
        dropRequest(id);
        // The answer has to work from what the alert itself kept, as nothing else of the request
        // is left.
        ASSERT_TRUE(alerts_.answer(c.button));
        if (c.adds) {
            ASSERT_EQ(addCalls_.size(), 1U);
            EXPECT_EQ(addCalls_[0].service, myService);
            EXPECT_EQ(addCalls_[0].size, 40U);
            EXPECT_EQ(addCalls_[0].target, std::to_string(id));
            EXPECT_EQ(addCalls_[0].message, "You just added me - I'd like to add you too.");
            EXPECT_FALSE(addCalls_[0].hasCallback);
        } else {
            EXPECT_TRUE(addCalls_.empty());
        }
    }
}

TEST_F(FriendRequestTest, DeclineAndProfile) {
    AwaitingContact& record = addRequest(21);
    MnuAwaitingContact menu(lists::AwaitingContactRecord(record), menus());
    menu.perform(MnuAwaitingContact::Action::Decline);
    ASSERT_EQ(acceptCalls_.size(), 1U);
    EXPECT_EQ(acceptCalls_[0].requestId, 21);
    EXPECT_FALSE(acceptCalls_[0].accepted);
    EXPECT_TRUE(alerts_.alerts().empty());

    // The same menu can act again after an answer; the profile goes to the contact details opener
    // with the asker's own handle.
    menu.perform(MnuAwaitingContact::Action::Profile);
    EXPECT_EQ(details_.shown, std::vector<Q::Contact*>{record.contact()});
}

} // namespace
