#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/api/counted_ptr.h"
#include "core/libcommon/Timer.h"
#include "core/libcommon/VexilonObject.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

struct ServiceHandle;
class AvatarQueueHost;

namespace Q {
class Contactable;
} // namespace Q

// The protocol client's queue of avatar requests: newest first, one on the wire at a time,
// a pause of kPauseMs after every answer so that pictures never crowd out chat traffic, and
// at most kMaxWaiting waiting (the stalest fail first). Main thread only.
class AvatarRequestQueue final : public osx::Timer {
public:
    static constexpr int kPauseMs = 333;
    static constexpr std::size_t kMaxWaiting = 32;

    // Failure codes of OnFail besides a "RESPONSE"'s own.
    static constexpr int kFailPushedOut = 0;
    static constexpr int kFailOrphaned = 2;
    static constexpr int kFailNotConnected = 100;

    // The completion of a request: the target and the image bytes as they arrived.
    using Completion = void (*)(void* target, const std::string& image);

    // One picture asked for. While it lives the subject's avatar id reads 0, so that nothing
    // asks for the same picture twice; the id is put back when it is answered or fails.
    class AvatarRequest {
    public:
        // Builds the "AVATAR" packet under the next client-wide Mesg-Id; size 0 sends no
        // "Size". Holds one reference of the subject, which must not be null.
        AvatarRequest(Q::Contactable* subject, std::string avatarIdText, int size, void* target,
                      Completion completion);
        virtual ~AvatarRequest();
        AvatarRequest(const AvatarRequest&) = delete;
        AvatarRequest& operator=(const AvatarRequest&) = delete;

        // The picture arrived: a non-empty body goes to the account's avatar cache, then to
        // the completion when there is one.
        virtual void OnAvatar(fwk::VexilonPacket& packet, ServiceHandle* service);
        // The request could not be served; only the avatar id is put back.
        virtual void OnFail(int code);

        [[nodiscard]] std::uint64_t MesgId() const { return packet.GetHeaderInt64("Mesg-Id"); }
        [[nodiscard]] Q::Contactable* Subject() const { return subject_; }
        [[nodiscard]] const std::string& AvatarIdText() const { return avatarIdText_; }
        [[nodiscard]] int SavedAvatarId() const { return savedAvatarId_; }

        fwk::VexilonPacket packet;

    private:
        // Puts the saved id back unless a newer one arrived meanwhile.
        void RestoreAvatarId();

        Q::Contactable* subject_ = nullptr;
        std::string avatarIdText_;
        std::int32_t size_ = 0;
        std::int32_t savedAvatarId_ = 0;
        void* target_ = nullptr;
        Completion completion_ = nullptr;
    };
    using Handle = counted_ptr<AvatarRequest>;

    // The protocol client's own queue.
    AvatarRequestQueue();
    explicit AvatarRequestQueue(AvatarQueueHost& host);
    // Stops the pause, ends the subscription and fails every request with 100.
    ~AvatarRequestQueue() override;

    // Puts the request in front of the waiting ones, fails the oldest beyond kMaxWaiting
    // with 0, and sends when nothing is in flight.
    void Push(Handle request);
    // True when the id belongs to the request in flight. A code other than 0 fails it and
    // pauses; 0 only acknowledges (the picture follows in an "AVATAR" packet).
    [[nodiscard]] bool HandleResponse(std::uint64_t mesgId, std::int64_t code, const char* text);
    // An inbound "AVATAR" packet: completes the request in flight under its "Mesg-Id", if
    // any, and pauses in every case.
    void OnAvatar(fwk::VexilonPacket& packet);
    // Every waiting request, then every one in flight, fails with 100 (the session ended).
    void FailAll();

    void OnTimer() override;

    [[nodiscard]] std::size_t WaitingCount() const { return waiting_.size(); }
    [[nodiscard]] std::size_t InFlightCount() const { return inFlight_.size(); }
    [[nodiscard]] bool IsPaused() const { return paused_; }

private:
    void SendNext();
    void Pause();

    AvatarQueueHost& host_;
    bool paused_ = false;
    std::map<std::uint64_t, Handle> inFlight_;
    std::deque<Handle> waiting_;
    api::ScopedSubscription sessionEnded_;
};
