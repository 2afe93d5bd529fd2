#pragma once

#include "support/facebook/LxHttpTransport.h"

namespace facebook {

// The client's requests through the HTTP request library, asynchronously: the answer comes
// back on the main thread. Nothing is cached: the addresses carry the access token.
class LxWebRequestTransport final : public LxHttpTransport {
public:
    void send(const LxHttpExchange& exchange, Done done) override;
};

} // namespace facebook
