#pragma once

#include <functional>

struct VX_MESSAGEDATA;

// The conversation history as the protocol client needs it to acknowledge received packets.
// The rule it serves: "PS" counts only packets whose messages last (in the synced history, or
// in a synced spill file); it never goes down; after a resume it goes on from the "PS" that
// the resuming AUTH carried; a message in parts holds it back for a bounded time only. The
// session hands one port to the client by reference (the conversation store, or NoHistory
// where there is none); the client never looks the history up.
class HistoryPort {
public:
    virtual ~HistoryPort() = default;

    // The packets of one receive are handled between these two: the messages they bring are
    // written together, in one transaction.
    virtual void BeginReceive() = 0;
    virtual void EndReceive() = 0;
    // Just before the client sends any packet: what the receive wrote is committed (or, where
    // the file refuses it, kept to be written again). No sync: a commit survives a kill.
    virtual void BeforeSend() = 0;
    // Before a packet carrying "PS" leaves: puts every message handed to the history so far
    // where a power cut spares it (the synced history, or a synced spill file), off the main
    // thread, and then calls done on the main thread: true when all of them are there. Never
    // waits for the disk; done may run before it returns (nothing to sync).
    virtual void MakeLasting(std::function<void(bool lasting)> done) = 0;
    // The same, waiting for the disk: for the "BYE" of a sign-out or the quit only.
    [[nodiscard]] virtual bool MakeLastingNow() = 0;
    // Told on the main thread when messages that lasted nowhere have come to last (the spill
    // file took them, synced), so that the acknowledgement need not wait for the next ping.
    // One listener; empty to stop.
    virtual void SetLastingListener(std::function<void()> listener) = 0;
    // Whether a received message was delivered before: what the server sends again after the
    // last acknowledgement it took.
    [[nodiscard]] virtual bool DeliveredBefore(const VX_MESSAGEDATA& data) = 0;

    HistoryPort(const HistoryPort&) = delete;
    HistoryPort& operator=(const HistoryPort&) = delete;

protected:
    HistoryPort() = default;
};

// No history at all (a client started without the conversation store): nothing is written,
// so nothing can be lost to a power cut and nothing was delivered before.
class NoHistory final : public HistoryPort {
public:
    NoHistory() = default;
    void BeginReceive() override {}
    void EndReceive() override {}
    void BeforeSend() override {}
    void MakeLasting(std::function<void(bool lasting)> done) override { done(true); }
    [[nodiscard]] bool MakeLastingNow() override { return true; }
    void SetLastingListener(std::function<void()> /*listener*/) override {}
    [[nodiscard]] bool DeliveredBefore(const VX_MESSAGEDATA& /*data*/) override { return false; }
};
