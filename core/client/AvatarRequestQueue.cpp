/*
 * Sends avatar requests one at a time and matches answers to them by Mesg-Id. Push puts a request
 * into waiting_, SendNext moves the newest into inFlight_ and writes its packet, and a failing
 * response or an avatar packet takes it out and starts a pause, after which the timer calls
 * SendNext. Handlers may call back into the queue, so requests leave the containers before their
 * handlers run.
 */
#include "core/client/AvatarRequestQueue.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contactable.h"
#include "core/api/Events.h"
#include "core/client/AvatarManager.h"
#include "core/client/AvatarQueueHost.h"

#include <utility>

AvatarRequestQueue::AvatarRequest::AvatarRequest(Q::Contactable* subject, std::string avatarIdText,
                                                 int size, void* target, Completion completion)
    : packet("AVATAR"), subject_(subject), avatarIdText_(std::move(avatarIdText)), size_(size),
      target_(target), completion_(completion) {
    packet.SetHeaderInt64("Mesg-Id", api::VX_GetNextMessageId());
    // The reference keeps the subject alive until the destructor. The id is saved before it is
    // zeroed, since RestoreAvatarId needs it.
    subject_->retain();
    savedAvatarId_ = subject_->avatarId;
    subject_->avatarId = 0;
    if (subject_->isGroup()) {
        packet.SetHeader("Group", "T");
    }
    if (size_ != 0) {
        packet.SetHeaderInt("Size", size_);
    }
    packet.SetHeaderInt64("Id", static_cast<std::uint64_t>(subject_->id));
}

AvatarRequestQueue::AvatarRequest::~AvatarRequest() {
    subject_->release();
}

void AvatarRequestQueue::AvatarRequest::RestoreAvatarId() {
    // A new id that came in while this request lived names a newer picture: it stays.
    if (subject_->avatarId == 0) {
        // With 7 saved, a subject still at 0 gets 7 back, while one that received 9 meanwhile
        // keeps 9.
        subject_->avatarId = savedAvatarId_;
    }
}

void AvatarRequestQueue::AvatarRequest::OnFail(int /*code*/) {
    RestoreAvatarId();
}

void AvatarRequestQueue::AvatarRequest::OnAvatar(fwk::VexilonPacket& answer,
                                                 ServiceHandle* service) {
    // Done first, so that the id is in place by the time WriteCache announces the change, and is
    // put back for an empty body too.
    RestoreAvatarId();
    if (answer.body.empty()) {
        return;
    }
    AvatarManager::Instance()->WriteCache(service, subject_, AvatarManager::CacheName(*subject_),
                                          avatarIdText_, answer.body.data(), answer.body.size());
    if (target_ != nullptr && completion_ != nullptr) {
        completion_(target_, answer.body);
    }
}

AvatarRequestQueue::AvatarRequestQueue(AvatarQueueHost& host)
    : host_(host),
      sessionEnded_(api::subscribe<api::events::SessionEnded>(this, &AvatarRequestQueue::FailAll)) {
}

AvatarRequestQueue::~AvatarRequestQueue() {
    Stop();
    paused_ = false;
    // Ended before the requests fail, so that a session event cannot reach a queue that is being
    // torn down.
    sessionEnded_.reset();
    FailAll();
}

void AvatarRequestQueue::Push(Handle request) {
    if (!request) {
        return;
    }
    waiting_.push_front(std::move(request));
    // With 32 waiting, a new request makes 33, and the one at the back, the oldest, fails with
    // code 0.
    while (waiting_.size() > kMaxWaiting) {
        const Handle oldest = std::move(waiting_.back());
        waiting_.pop_back();
        oldest->OnFail(kFailPushedOut);
    }
    if (inFlight_.empty()) {
        SendNext();
    }
}

void AvatarRequestQueue::SendNext() {
    if (paused_ || waiting_.empty() || !inFlight_.empty()) {
        return;
    }
    if (!host_.IsConnected()) {
        // Taken out first: a failure handler may push again.
        std::deque<Handle> failed = std::exchange(waiting_, {});
        for (const Handle& request : failed) {
            request->OnFail(kFailNotConnected);
        }
        return;
    }
    // Nobody but the request wants this picture any more.
    while (waiting_.front()->Subject()->refCount() < 2) {
        const Handle orphan = std::move(waiting_.front());
        waiting_.pop_front();
        orphan->OnFail(kFailOrphaned);
        // Calling front() on an empty deque is undefined, so the loop has to end here once the
        // last orphan is gone.
        if (waiting_.empty()) {
            return;
        }
    }
    Handle next = std::move(waiting_.front());
    waiting_.pop_front();
    AvatarRequest* const request = next.get();
    // Filed before the write, so that the id can be found as soon as an answer comes in.
    inFlight_[request->MesgId()] = std::move(next);
    host_.writePacket(request->packet);
}

bool AvatarRequestQueue::HandleResponse(std::uint64_t mesgId, std::int64_t code,
                                        const char* /*text*/) {
    const auto found = inFlight_.find(mesgId);
    if (found == inFlight_.end()) {
        return false;
    }
    // Code 0 leaves the request in flight; OnAvatar takes it out when the picture comes.
    if (code != 0) {
        const Handle request = std::move(found->second);
        inFlight_.erase(found);
        Pause();
        request->OnFail(static_cast<int>(code));
    }
    return true;
}

void AvatarRequestQueue::OnAvatar(fwk::VexilonPacket& packet) {
    Handle request;
    if (const auto found = inFlight_.find(packet.GetHeaderInt64("Mesg-Id"));
        found != inFlight_.end()) {
        request = std::move(found->second);
        inFlight_.erase(found);
    }
    // Paused before the request completes, so that a completion asking for another picture
    // waits its turn as well.
    Pause();
    if (request) {
        request->OnAvatar(packet, host_.MyService());
    }
}

void AvatarRequestQueue::FailAll() {
    // A handler that pushes again adds to the emptied member, not to the deque being walked.
    std::deque<Handle> waiting = std::exchange(waiting_, {});
    for (const Handle& request : waiting) {
        request->OnFail(kFailNotConnected);
    }
    std::map<std::uint64_t, Handle> inFlight = std::exchange(inFlight_, {});
    for (const auto& [id, request] : inFlight) {
        request->OnFail(kFailNotConnected);
    }
}

void AvatarRequestQueue::Pause() {
    Start(kPauseMs);
    paused_ = true;
}

void AvatarRequestQueue::OnTimer() {
    // Stopping the timer makes the pause a single shot. With 333 ms between an answer and the next
    // send, about three pictures a second is the ceiling.
    Stop();
    paused_ = false;
    SendNext();
}
