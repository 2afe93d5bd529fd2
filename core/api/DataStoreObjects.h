#pragma once

#include "core/api/API.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/AwaitingContactsUI.h"
#include "core/api/Data.h"
#include "core/api/Debug.h"

#include <memory>
#include <optional>

namespace vexilon {

// The first step of the start-up: the domain model's counters, its api object and its
// autorelease pool, the awaiting-contacts list, and the data store over them, each made and
// installed in this order and destroyed in reverse (the store first, whose reset drains the
// pool). The client session holds one; a unit test that needs only the store holds its own.
class DataStoreObjects final {
public:
    DataStoreObjects() { MakeMissing(); }
    ~DataStoreObjects() {
        store_.reset();
        awaitingContacts_.reset();
        pool_.reset();
        api_.reset();
        debug_.reset();
    }
    DataStoreObjects(const DataStoreObjects&) = delete;
    DataStoreObjects& operator=(const DataStoreObjects&) = delete;

    // For a test that restarts the store as the next run of the program would: the store
    // goes (the pool and the counters stay), and MakeMissing() makes a new one.
    void DestroyStore() { store_.reset(); }
    // Makes, in order, each object that is not there (the api layer's shutdown ends the store
    // and the counters).
    void MakeMissing() {
        makeIfMissing<Q::Debug>(debug_);
        makeIfMissing<Q::API>(api_);
        makeIfMissing<Q::AutoreleasePool>(pool_);
        makeIfMissing<AwaitingContactsUI>(awaitingContacts_);
        makeIfMissing<Data>(store_);
    }

private:
    template <typename T>
    static void makeIfMissing(std::optional<typename fwk::Singleton<T>::Installed>& installed) {
        if (!installed || installed->get() == nullptr) {
            installed.reset();
            installed.emplace(std::make_unique<T>());
        }
    }

    std::optional<fwk::Singleton<Q::Debug>::Installed> debug_;
    std::optional<fwk::Singleton<Q::API>::Installed> api_;
    std::optional<fwk::Singleton<Q::AutoreleasePool>::Installed> pool_;
    std::optional<fwk::Singleton<AwaitingContactsUI>::Installed> awaitingContacts_;
    std::optional<fwk::Singleton<Data>::Installed> store_;
};

} // namespace vexilon
