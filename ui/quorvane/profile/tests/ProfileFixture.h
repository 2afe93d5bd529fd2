#pragma once

#include "core/api/ApiFunctions.h"
#include "core/api/ApiProfile.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace profiletest {

using qvtest::MapEntry;

// The user's own contact (id 2001), whose user data is the profile map of the data store as
// the client shares it after sign-in, and the client's "RequestProfile", recorded.
class ProfileFixture : public qvtest::ApiObjectsFixture {
protected:
    ProfileFixture() {
        me = makeContact(2001);
        me->setUserData(api::MyProfileUserData());
        api::VX_RegisterFunction(requestName().c_str(), &recordRequest, this);
    }

    [[nodiscard]] std::string requestName() const {
        return api::ServiceFunctionName(myService, "RequestProfile");
    }

    // Stores the sub-profile "ext" with the entries, as the server's profile would.
    static void storeExt(const std::vector<std::pair<std::string, std::string>>& entries) {
        DataMap ext;
        for (const auto& [key, value] : entries) {
            ext.Set(key, value);
        }
        storeExtBytes(ext.Serialise());
    }
    static void storeExtBytes(const std::string& bytes) {
        api::MyProfileUserData()->map->Set("ext", bytes);
    }
    [[nodiscard]] static std::string storedExt() {
        const std::string* const stored = api::MyProfileUserData()->map->Find("ext");
        return stored != nullptr ? *stored : std::string();
    }

    std::vector<std::uint64_t> requests;

private:
    static std::size_t recordRequest(void* context, void* argument) {
        static_cast<ProfileFixture*>(context)->requests.push_back(
            *static_cast<const std::uint64_t*>(argument));
        return 1;
    }
};

} // namespace profiletest
