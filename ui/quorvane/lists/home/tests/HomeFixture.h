/*
 * Declares the shared fixture of the home list tests together with fakes for the windows, the
 * contact details and the view that the home controller drives. Each fake writes down what it was
 * asked, and a test reads these records after acting on a controller. menus() and homeParts() hand
 * out the fixture's own members, so the controllers made from them must be destroyed before the
 * fixture. Time passes only through advanceMs.
 */
#pragma once

#include "tests/support/FakeTimerService.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/lists/home/HomeParts.h"
#include "ui/quorvane/lists/home/HomeViewController.h"
#include "ui/quorvane/lists/menus/MenuServices.h"
#include "ui/quorvane/location/tests/FakeLocationPlugin.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class AwaitingContact;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit beside QString in the
// global namespace. With it a failed comparison prints the text itself.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace hometest {

// Keeps the calls as words in the order they came, so one comparison covers which windows were
// asked for and in what order.
class FakeHomeWindows final : public lists::HomeWindows {
public:
    void showStore() override { calls.emplace_back("store"); }
    void showLocationWindow() override { calls.emplace_back("location"); }
    void showServiceEditControllerForPrimaryService() override {
        calls.emplace_back("edit primary");
    }
    void showServiceEditControllerForService(ServiceHandle* service) override {
        calls.emplace_back("edit service");
        editedService = service;
    }
    void logoutFacebook() override { calls.emplace_back("facebook logout"); }

    std::vector<std::string> calls;
    // Set only when the window is asked for a particular account; it stays null for the primary
    // one.
    ServiceHandle* editedService = nullptr;
};

class FakeContactDetails final : public lists::ContactDetailOpener {
public:
    void showContactDetails(Q::Contact* contact) override { shown.push_back(contact); }
    std::vector<Q::Contact*> shown;
};

// Titles, slides and reloads share one list because their order matters: when a page closes, for
// instance, the slide comes before the new title and the reload.
class FakeHomeView final : public lists::HomeView {
public:
    void reloadOutline() override { calls.emplace_back("reload"); }
    void setNavigationTitle(const QString& title) override {
        calls.push_back("title " + title.toStdString());
    }
    void attachAwaitingContactsPage(lists::AwaitingContactsViewController& /*page*/) override {
        calls.emplace_back("attach");
    }
    void slideToAwaitingContactsPage() override { calls.emplace_back("slide in"); }
    void slideBackToList() override { calls.emplace_back("slide back"); }
    void detachAwaitingContactsPage(lists::AwaitingContactsViewController& /*page*/) override {
        calls.emplace_back("detach");
    }

    std::vector<std::string> calls;
};

struct AcceptCall {
    ServiceHandle* service = nullptr;
    std::int64_t requestId = 0;
    bool accepted = false;
};

// Owns copies of the request's texts. Of the callback it keeps just whether there was one.
struct AddContactCall {
    ServiceHandle* service = nullptr;
    std::uint32_t size = 0;
    std::string target;
    std::string message;
    bool hasCallback = false;
};

// The data store with the user's own account, fake timers, and the account commands that
// the home list calls ("SetPresenceStatus", "AcceptContact", "AddContact"), recorded.
class HomeFixture : public qvtest::ApiObjectsFixture {
protected:
    HomeFixture();
    ~HomeFixture() override;

    // Registers the recording commands under another account too.
    void answerCommandsOf(ServiceHandle* service);
    // A new contact request shown in the registry, as the protocol client makes it.
    AwaitingContact& addRequest(long long contactId, const std::string& message = {},
                                const char* nickname = nullptr);
    void dropRequest(long long contactId);

    void setMyService(std::int32_t online, std::int32_t desired);
    [[nodiscard]] lists::MenuServices menus();
    [[nodiscard]] lists::HomeViewController::Parts homeParts();
    // Moves the fake clock on, firing the timers due.
    void advanceMs(std::int64_t milliseconds) { timers_.advance(milliseconds); }

    qvtest::FakeTimerService timers_;
    FakeHomeWindows windows_;
    locationtest::FakeLocationPlugin location_;
    FakeContactDetails details_;
    ui::RecordingAlertPresenter alerts_;
    // Stands for the main window by its address alone; a test compares a sheet's window with
    // &mainWindow_ and the value is not used.
    int mainWindow_ = 0;

    // Statuses asked of "SetPresenceStatus", by account, and what the command answers.
    std::vector<std::pair<ServiceHandle*, std::int32_t>> presenceCalls_;
    // An account without an entry is answered with 1. A test stores 0 to have the command refuse.
    std::map<ServiceHandle*, std::size_t> presenceResult_;
    std::vector<AcceptCall> acceptCalls_;
    std::vector<AddContactCall> addCalls_;
    // Owns the requests on show, by contact id; erasing one takes it off the registry.
    std::map<long long, std::unique_ptr<AwaitingContact>> requests_;

private:
    // Tells a recording function which fixture to write to and for which account it was called,
    // since the static functions have no object of their own.
    struct Registration {
        HomeFixture* fixture;
        ServiceHandle* service;
    };
    static std::size_t setPresenceStatus(void* context, void* argument);
    static std::size_t acceptContact(void* context, void* argument);
    static std::size_t addContact(void* context, void* argument);

    std::vector<std::unique_ptr<Registration>> registrations_;
};

} // namespace hometest
