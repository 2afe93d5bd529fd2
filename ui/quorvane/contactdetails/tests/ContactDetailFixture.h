#pragma once

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/contactdetails/ContactDetailController.h"
#include "ui/quorvane/contactdetails/ContactDetailPages.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace contactdetailstest {

using profile::ContactDetailController;
using profile::ContactDetailPages;

// Opens nothing and counts how often a sheet was begun. Ending one leaves no trace, so a test
// cannot tell from here whether the sheet was closed.
class NullSheet final : public groups::ModalSheet {
public:
    void beginSheetModalForWindow(const void* /*window*/) override { ++begun; }
    void endSheet() override {}
    int begun = 0;
};

// Keeps the last value given to each show method, so a test sees the latest state and not the
// history.
class RecordingView final : public profile::ContactDetailView {
public:
    void showTitle(const QString& value) override { title = value; }
    void showPages(const ui::DomNode& general, const ui::DomNode& profile,
                   const ui::DomNode& location) override {
        ++shown;
        // The three pages are joined into one string, so a search covers them all but does not
        // tell which page matched.
        html = general.outerHTML() + profile.outerHTML() + location.outerHTML();
    }
    void showButtons(const profile::ContactDetailButtons& value) override { buttons = value; }
    void showAvatar(Q::Contact* /*contact*/, const QString& file) override { avatarFile = file; }
    QString avatarFile;
    QString title;
    QString html;
    profile::ContactDetailButtons buttons;
    int shown = 0;
};

// The rows of a page as "caption=value", headings as "#heading" and paragraphs as "p:text".
inline std::vector<std::string> rows(const ui::DomNode& node) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        const ui::DomNode& child = node.child(i);
        // A row has to have exactly two children, caption and value. Anything that is not a row,
        // heading or paragraph is searched inside.
        if (child.hasClass(QStringLiteral("row")) && child.childCount() == 2) {
            out.push_back(
                (child.child(0).innerText() + "=" + child.child(1).innerText()).toStdString());
        } else if (child.tag() == QStringLiteral("h2")) {
            out.push_back(("#" + child.innerText()).toStdString());
        } else if (child.tag() == QStringLiteral("p")) {
            out.push_back(("p:" + child.innerText()).toStdString());
        } else {
            // The rows of nested nodes are added in document order, so a fieldset leaves no mark
            // of its own in the result. A node without children adds nothing.
            for (const std::string& row : rows(child)) {
                out.push_back(row);
            }
        }
    }
    return out;
}

// Each test gets a fresh fixture, so the lists start empty. Bob begins with nickname "Bob",
// username "bob" and no privileges.
class ContactDetailTest : public qvtest::ApiObjectsFixture {
protected:
    ContactDetailTest() {
        bob = makeContact(42);
        setContact(bob, "Bob", "bob", 0);
        // The fakes take their arguments as the real commands do: through the declarations.
        api::RegisterCommand(api::Entry<api::commands::RequestProfile, &recordProfile>(), myService,
                             this);
        api::RegisterCommand(api::Entry<api::commands::DeleteContact, &recordDelete>(), myService,
                             this);
        api::RegisterCommand(api::Entry<api::commands::SetIgnore, &recordIgnore>(), myService,
                             this);
        api::RegisterCommand(api::Entry<api::commands::AddContact, &recordAdd>(), myService, this);
        setOnline(true);
    }

    // The fakes are static, so the fixture comes in through the context. The cast back holds
    // because the constructor registers them with a pointer of this same type.
    static std::size_t recordProfile(void* context, const std::uint64_t& userId) {
        static_cast<ContactDetailTest*>(context)->profileRequests.push_back(userId);
        return 1;
    }
    static std::size_t recordDelete(void* context, Q::Contact* contact) {
        static_cast<ContactDetailTest*>(context)->deletes.push_back(contact);
        return 1;
    }
    static std::size_t recordIgnore(void* context, const api::IgnoreRequest& request) {
        static_cast<ContactDetailTest*>(context)->ignores.push_back(request);
        return 1;
    }
    static std::size_t recordAdd(void* context, const api::AddContactRequest& request) {
        auto* self = static_cast<ContactDetailTest*>(context);
        self->adds.push_back(request.target);
        // The callback is kept and not called, so a test chooses when the answer comes, even after
        // the controller is gone.
        self->addCallback = request.callback;
        self->addContext = request.context;
        return 1;
    }

    static void setContact(Q::Contact* contact, const char* nickname, const char* username,
                           std::int32_t privileges, std::uint64_t reputation = 0,
                           const char* status = "") {
        VX_CONTACTDATA record{};
        // The five flags are set whatever the values, so an empty text or a zero replaces what an
        // earlier call stored. A call with nickname "" takes "Bob" away.
        record.uFlags = VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kUsername |
                        VX_CONTACTDATA::kPrivileges | VX_CONTACTDATA::kReputation |
                        VX_CONTACTDATA::kStatusMessage;
        record.szNickname = nickname;
        record.szUsername = username;
        record.privileges = privileges;
        record.reputation = reputation;
        record.szStatusMessage = status;
        api::VX_UpdateContact(contact, &record, false);
    }
    void setOnline(bool online) {
        VX_SERVICEDATA service{};
        service.uFlags = VX_SERVICEDATA::kOnlineStatus;
        service.nOnlineStatus = online ? 1 : 0;
        api::VX_UpdateService(myService, &service);
    }
    // The pairs are serialised under "ext" in a new map that takes the place of the contact's
    // former data. Keys from an earlier case therefore do not carry over, but neither does a
    // location put there before.
    void setExt(Q::Contact* contact, const std::vector<std::pair<std::string, std::string>>& ext) {
        DataMap map;
        for (const auto& [key, value] : ext) {
            map.Set(key, value);
        }
        DataMapHandle* data = DataMap_Create();
        data->map->Set("ext", map.Serialise());
        contact->setUserData(data);
        DataMap_Release(data);
    }
    // The controller refers to the fixture's view, alerts, sheet and timers. Two controllers
    // opened this way write to the same view, so a test that must tell them apart needs a view of
    // its own.
    std::unique_ptr<ContactDetailController> open(Q::Contact* contact) {
        auto controller =
            std::make_unique<ContactDetailController>(view, alerts, sheet, &view, timers, [] {
                // Noon UTC on a fixed day keeps ages and local times the same on whatever day the
                // tests run.
                return QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
            });
        controller->setContactWithHandle(contact);
        return controller;
    }

    Q::Contact* bob = nullptr;
    RecordingView view;
    ui::RecordingAlertPresenter alerts;
    NullSheet sheet;
    qvtest::FakeTimerService timers;
    std::vector<std::uint64_t> profileRequests;
    std::vector<Q::Contact*> deletes;
    std::vector<api::IgnoreRequest> ignores;
    std::vector<std::string> adds;
    // Both stay null until an add command has been recorded, so a test has to check adds before
    // calling back.
    api::CommandCallback addCallback = nullptr;
    void* addContext = nullptr;
};

} // namespace contactdetailstest
