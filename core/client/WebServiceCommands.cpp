// The web-service commands under "Connection/": group creation and update, group
// subscriptions, product prices and purchases, and message packs. Each puts its request at
// the front of the web-request queue and reports to the record's completion once.

#include "core/api/Contactable.h"
#include "core/api/Group.h"
#include "core/api/WebServiceRecords.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/GroupSubscription.h"
#include "core/client/GroupWebRequests.h"
#include "core/client/MessagePackRequests.h"
#include "core/client/ProductRequests.h"
#include "core/client/ProvIF.h"
#include "core/client/VexilonClient.h"

#include <functional>
#include <utility>

namespace {

// A request whose plain callback hands its result, read from the request's fields, to a
// completion, once. The completion lives and dies with the request.
template <typename Base, typename Result>
class Reporting final : public Base {
public:
    using Completion = std::function<void(const Result&)>;
    using Reader = std::function<Result(const Base&)>;

    // The callback and its context point back at this very object, so it has to stay at one
    // address until it has finished. The remaining arguments go to Base's constructor unchanged.
    template <typename... Args>
    Reporting(Completion completion, Reader reader, Args&&... args)
        : Base(std::forward<Args>(args)...), completion_(std::move(completion)),
          reader_(std::move(reader)) {
        this->function = &Reporting::Finish;
        this->context = this;
    }

private:
    // A static function fits the plain callback pointer; the object comes back through the
    // context, which the constructor set to this same type.
    static void Finish(void* context, void* /*result*/) {
        auto* const self = static_cast<Reporting*>(context);
        // The completion is taken out of the member before it is called, so a second or nested
        // finish finds it empty and does nothing.
        Completion completion = std::exchange(self->completion_, nullptr);
        if (completion) {
            // The result is a temporary that lives for this call only, so a completion must copy
            // whatever it wants to keep.
            completion(self->reader_(*self));
        }
    }

    Completion completion_;
    Reader reader_;
};

// Callers name Base and Result themselves, which lets a lambda convert to the std::function
// parameters; those two types could not be deduced from a lambda. The arguments after the reader
// are the ones Base is constructed with.
template <typename Base, typename Result, typename... Args>
std::size_t Send(std::function<void(const Result&)> completion,
                 std::function<Result(const Base&)> reader, Args&&... args) {
    const MediaRequestQueue::Handle request(new Reporting<Base, Result>(
        std::move(completion), std::move(reader), std::forward<Args>(args)...));
    VexilonClient::Instance()->WebRequests().Enqueue(request);
    // The 1 is returned whatever becomes of the request; its outcome reaches the caller through
    // the completion.
    return 1;
}

// Serves both creation and update: it takes their common base, and a std::function over either
// derived request accepts it.
api::GroupWebResult GroupResult(const GroupWebRequest& request) {
    api::GroupWebResult result;
    result.succeeded = request.succeeded;
    result.groupId = request.groupId;
    result.errorCode = request.errorCode;
    result.errorMessage = request.errorMessage;
    return result;
}

// The record as the handlers have always read it; the typed registration never hands them a
// missing one.
template <typename Args>
const Args* Record(const Args& argument) {
    return &argument;
}

} // namespace

std::size_t ConnectionAPI::CreateGroupWeb(void* /*context*/,
                                          const api::CreateGroupWebArgs& argument) {
    const auto* args = Record<api::CreateGroupWebArgs>(argument);
    if (args == nullptr) {
        return 0;
    }
    // The three texts are handed over as C strings, so each one counts up to its first NUL.
    GroupCreateInfo info;
    info.name = args->name.c_str();
    info.shortDescription = args->shortDescription.c_str();
    info.longDescription = args->longDescription.c_str();
    info.userId = args->userId;
    info.languageId = args->languageId;
    info.categoryId = args->categoryId;
    // The flags become explicit 1 or 0 integers in the request's info.
    info.hidden = args->hidden ? 1 : 0;
    info.mature = args->mature ? 1 : 0;
    info.adult = args->adult ? 1 : 0;
    info.agreeTerms = args->agreeTerms ? 1 : 0;
    // The reader runs when the request finishes, so GroupResult sees the request's final fields
    // and not those of this moment.
    return Send<::GroupCreateRequest, api::GroupWebResult>(args->completion, &GroupResult, info);
}

std::size_t ConnectionAPI::UpdateGroupWeb(void* /*context*/,
                                          const api::UpdateGroupWebArgs& argument) {
    const auto* args = Record<api::UpdateGroupWebArgs>(argument);
    if (args == nullptr) {
        return 0;
    }
    // Unlike creation, the texts are assigned directly without c_str(), and the filled info is
    // moved into the request.
    GroupUpdateInfo info;
    // The mask passes through as the caller set it; nothing here derives it from the fields filled
    // in below or checks it against them.
    info.mask = args->mask;
    info.groupId = args->groupId;
    info.password = args->password;
    info.shortDescription = args->shortDescription;
    info.longDescription = args->longDescription;
    info.userId = args->userId;
    info.languageId = args->languageId;
    info.categoryId = args->categoryId;
    info.level = args->level;
    info.hidden = args->hidden ? 1 : 0;
    info.mature = args->mature ? 1 : 0;
    info.adult = args->adult ? 1 : 0;
    info.admin = args->admin ? 1 : 0;
    return Send<::GroupUpdateRequest, api::GroupWebResult>(args->completion, &GroupResult,
                                                           std::move(info));
}

std::size_t ConnectionAPI::GroupInfo(void* /*context*/, const api::GroupInfoArgs& argument) {
    const auto* args = Record<api::GroupInfoArgs>(argument);
    // Without a group nothing is queued: the caller gets 0 and the completion is not called, so 0
    // has to be handled at the call itself.
    if (args == nullptr || args->group == nullptr) {
        return 0;
    }
    using Request = ProvIF::GroupInfoRequest;
    return Send<Request, api::GroupInfoResult>(
        args->completion,
        [](const Request& request) {
            // The result holds just the outcome and the error code; no details of the group are
            // copied into it.
            return api::GroupInfoResult{request.succeeded, request.errorCode};
        },
        args->group);
}

// Queues a subscription query for a group. The request carries the outcome, but the subscription's
// figures are read from the group it refers to.
std::size_t ConnectionAPI::GroupSubscriptionInfo(void* /*context*/,
                                                 const api::GroupSubscriptionInfoArgs& argument) {
    const auto* args = Record<api::GroupSubscriptionInfoArgs>(argument);
    if (args == nullptr || args->group == nullptr) {
        return 0;
    }
    using Request = ::GroupSubscription::InfoRequest;
    return Send<Request, api::GroupSubscriptionInfoResult>(
        args->completion,
        [](const Request& request) {
            api::GroupSubscriptionInfoResult result;
            result.succeeded = request.succeeded;
            result.errorCode = request.errorCode;
            result.errorMessage = request.errorMessage;
            // These figures are read when the request finishes, and also after a failure; they are
            // then whatever the group holds at that moment, so succeeded must be looked at first.
            const Q::GroupSubscriptionInfo& subscription = request.group()->subscription;
            result.productId = subscription.productId;
            result.days = subscription.days;
            result.credits = subscription.credits;
            result.expireTime = subscription.expireTime;
            return result;
        },
        args->group);
}

// Needs just the group's id, so unlike the subscription query it has no group pointer to check.
std::size_t
ConnectionAPI::GroupSubscriptionSubscribe(void* /*context*/,
                                          const api::GroupSubscriptionSubscribeArgs& argument) {
    const auto* args = Record<api::GroupSubscriptionSubscribeArgs>(argument);
    if (args == nullptr) {
        return 0;
    }
    using Request = ::GroupSubscription::SubscribeRequest;
    return Send<Request, api::GroupSubscriptionSubscribeResult>(
        args->completion,
        [](const Request& request) {
            return api::GroupSubscriptionSubscribeResult{request.succeeded, request.errorCode,
                                                         request.errorMessage};
        },
        args->groupId);
}

std::size_t ConnectionAPI::ProductInfo(void* /*context*/, const api::ProductInfoArgs& argument) {
    const auto* args = Record<api::ProductInfoArgs>(argument);
    if (args == nullptr) {
        return 0;
    }
    return Send<::ProductInfoRequest, api::ProductInfoResult>(
        args->completion,
        [](const ::ProductInfoRequest& request) {
            // This result has no success flag and no error code; the completion gets the two
            // per-product fields as the request left them.
            return api::ProductInfoResult{request.creditsByProduct, request.daysByProduct};
        },
        args->productId);
}

// Queues a purchase of one product for one target. Both ids are read back from the request, so a
// completion shared by several purchases can tell which one it is hearing about.
std::size_t ConnectionAPI::ProductPurchase(void* /*context*/,
                                           const api::ProductPurchaseArgs& argument) {
    const auto* args = Record<api::ProductPurchaseArgs>(argument);
    if (args == nullptr) {
        return 0;
    }
    return Send<::ProductPurchaseRequest, api::ProductPurchaseResult>(
        args->completion,
        [](const ::ProductPurchaseRequest& request) {
            return api::ProductPurchaseResult{request.succeeded, request.productId,
                                              request.targetId};
        },
        args->productId, args->targetId);
}

std::size_t ConnectionAPI::MessagePackSend(void* /*context*/,
                                           const api::MessagePackSendArgs& argument) {
    const auto* args = Record<api::MessagePackSendArgs>(argument);
    // Refusing a null target here matters because its id and kind are read below, before the
    // request is built.
    if (args == nullptr || args->target == nullptr) {
        return 0;
    }
    MessagePackSendInfo info;
    info.entryId = args->entryId;
    info.target = args->target;
    info.pendingMessage = args->pendingMessage;
    // The content also goes over as a C string and so counts up to its first NUL.
    info.content = args->content.c_str();
    // The target is not held: what the completion hands back is read now.
    const std::int64_t targetId = args->target->id;
    const bool targetIsGroup = args->target->isGroup();
    // The lambda captures the target's id and kind by value, so the completion can name the target
    // without touching the object again. Everything else comes from the request, and GetSendInfo
    // gives back the entry and the pending message the send began with.
    return Send<::MessagePackSendRequest, api::MessagePackSendResult>(
        args->completion,
        [targetId, targetIsGroup](const ::MessagePackSendRequest& request) {
            api::MessagePackSendResult result;
            result.succeeded = request.succeeded;
            result.errorCode = request.errorCode;
            result.errorMessage = request.errorMessage;
            // Throttling is reported next to the success flag and the error, and the waiting time
            // is passed on without conversion; nothing here sends again.
            result.throttled = request.throttled;
            result.timeToWait = request.timeToWait;
            result.messageHtml = request.messageHtml;
            result.entryId = request.GetSendInfo().entryId;
            result.targetId = targetId;
            result.targetIsGroup = targetIsGroup;
            result.pendingMessage = request.GetSendInfo().pendingMessage;
            return result;
        },
        info);
}

// Queues the cancellation of a pack by its id. The completion gets the outcome and the error, but
// not the id, so a caller with several cancellations must keep track of the pack itself.
std::size_t ConnectionAPI::MessagePackCancel(void* /*context*/,
                                             const api::MessagePackCancelArgs& argument) {
    const auto* args = Record<api::MessagePackCancelArgs>(argument);
    if (args == nullptr) {
        return 0;
    }
    using Request = ::MessagePack::CancelPackRequest;
    return Send<Request, api::MessagePackCancelResult>(
        args->completion,
        [](const Request& request) {
            return api::MessagePackCancelResult{request.succeeded, request.errorCode,
                                                request.errorMessage};
        },
        args->packId);
}
