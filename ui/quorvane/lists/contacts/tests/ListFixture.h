#pragma once

#include "core/api/ScopedSubscription.h"
#include "tests/support/TestSession.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListOutline.h"
#include "ui/quorvane/lists/contacts/GroupListController.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DataMapHandle;

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace liststest {

// The contact list's layout, recording what its controller asks of it; text measures 10
// points per character.
class FakeContactListView final : public lists::ContactListView, public lists::ContactListOutline {
public:
    lists::ContactListOutline& outline() override { return *this; }
    void dataSourceChanged(lists::ContactListSource* source) override {
        source_ = source;
        ++sourceChanges;
    }
    void setNavigationTitle(const QString& title) override { navigationTitle = title; }
    void hideNavigationBar() override { navigationBarHidden = true; }
    void setSearchViewHidden(bool hidden) override { searchViewHidden = hidden; }
    void setSearchLabelText(const QString& text) override { searchLabel = text; }
    [[nodiscard]] double widthOfSearchText(const QString& text) const override {
        return 10.0 * static_cast<double>(text.size());
    }
    [[nodiscard]] double viewWidth() const override { return width; }
    void setSearchViewGeometry(int x, int w, int h) override {
        searchX = x;
        searchWidth = w;
        searchHeight = h;
    }
    void popUpDropDownMenu(const QString& title,
                           const std::vector<lists::ContactListMenuItem>& items) override {
        menuTitle = title;
        menuItems = items;
    }

    void reloadData() override { ++reloads; }
    void expandSection(const lists::ContactListSection& section) override {
        expanded.push_back(&section);
    }
    void setNeedsDisplay() override { ++redraws; }

    // The titles of the top-level rows and the nicknames under each, as the outline reads
    // them (which sorts the sections).
    [[nodiscard]] std::vector<std::string> rows() const;

    lists::ContactListSource* source_ = nullptr;
    int sourceChanges = 0;
    int reloads = 0;
    int redraws = 0;
    std::vector<const lists::ContactListSection*> expanded;
    QString navigationTitle;
    bool navigationBarHidden = false;
    bool searchViewHidden = true;
    QString searchLabel;
    double width = 300.0;
    int searchX = 0;
    int searchWidth = 0;
    int searchHeight = 0;
    QString menuTitle;
    std::vector<lists::ContactListMenuItem> menuItems;
};

// The user's own account with contacts known to a fake of the protocol client (its
// "GetMyHandle", "GetContactHandle" and "GetBlockedContacts"), groups in the data store and
// recorders of the chat functions, in a client session on fake timers and a pumpable main
// queue.
class ListFixture : public qvtest::SessionTest {
protected:
    ListFixture();
    ~ListFixture() override;

    // A contact of the user's account known to the client.
    Q::Contact* contact(std::int64_t id, const std::string& nickname = {}, int onlineStatus = 1);
    // A group of the user's account in the data store.
    Q::Group* group(std::int64_t id, const std::string& name = {});
    void addMember(Q::Group* group, Q::Contact* contact, std::uint32_t state = 0);
    // Puts "loc" with the position into the contact's user data (or the user's own).
    void placeContact(Q::Contact* contact, float latitude, float longitude);
    void placeMe(float latitude, float longitude);

    // Runs the tasks of the next turns of the main loop.
    void pump() { main_.pump(); }
    // Moves fake time on.
    void advanceMs(std::int64_t ms) { timers_.advance(ms); }

    ServiceHandle* myService_ = nullptr;
    std::vector<std::uint64_t> blockedIds_;
    std::vector<Q::Contactable*> openedContactChats_;
    std::vector<Q::Contactable*> openedGroupChats_;

private:
    std::map<std::int64_t, Q::Contact*> contacts_;
};

} // namespace liststest
