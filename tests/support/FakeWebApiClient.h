#pragma once

#include "ui/common/WebApiClient.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace qvtest {

// A web API that the test answers: every call is kept, and runs its completion only when the
// test replies to it.
class FakeWebApiClient final : public ui::WebApiClient {
public:
    struct Call {
        Ticket ticket = 0;
        QString action;
        Fields fields;
        Completion done;
        bool cancelled = false;
        bool answered = false;
    };

    Ticket post(const QString& action, const Fields& extraFields, Completion done) override {
        calls_.push_back(Call{++last_, action, extraFields, std::move(done), false, false});
        return last_;
    }

    void cancel(Ticket ticket) override {
        for (Call& call : calls_) {
            if (call.ticket == ticket) {
                call.cancelled = true;
            }
        }
    }

    // Every call so far, in order.
    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    // Calls neither answered nor cancelled.
    [[nodiscard]] std::size_t waiting() const {
        std::size_t count = 0;
        for (const Call& call : calls_) {
            count += (!call.cancelled && !call.answered) ? 1 : 0;
        }
        return count;
    }

    // Answers the oldest waiting call; false when none waits.
    bool reply(const ui::WebApiReply& reply) {
        for (Call& call : calls_) {
            if (!call.cancelled && !call.answered) {
                call.answered = true;
                // A copy: the completion may post again, which grows the list.
                const Completion done = call.done;
                done(reply);
                return true;
            }
        }
        return false;
    }
    // A status 200 reply with this body.
    bool replyBody(const QByteArray& body) { return reply(ui::WebApiReply{true, 200, body}); }
    // A call that could not take place.
    bool fail() { return reply(ui::WebApiReply{false, 0, {}}); }

private:
    std::vector<Call> calls_;
    Ticket last_ = 0;
};

} // namespace qvtest
