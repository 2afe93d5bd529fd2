#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct ServiceHandle;

namespace Q {
class Contactable;
} // namespace Q

// The name of one conversation: the name of its table and its id in `conversations`, e.g.
// "0cc175b9c0f1b6a831c399e269772661 group 42". A table name cannot be bound as a parameter,
// so it is the one text that reaches a statement other than as a value; it is therefore only
// ever made of an account's hash text, the word "user" or "group", and a decimal id (or, for
// a contact of another account, that contact's hash text). A ConversationName exists only for
// a text that passed that check.
class ConversationName final {
public:
    // True for "<hex> group <decimal>", "<hex> user <decimal>" and "<hex> user <hex>": single
    // spaces, hexadecimal texts of 1 to 32 digits, decimal ids of 1 to 19 digits after an
    // optional "-".
    [[nodiscard]] static bool IsValid(std::string_view text);

    // The name of that text; empty (and an error logged) when the text is not a valid name.
    [[nodiscard]] static std::optional<ConversationName> FromText(std::string_view text);

    // The name of the conversation with the partner: "<account> group <id>" for a group,
    // "<account> user <id>" for a contact of the user's own account and "<account> user
    // <contact hash>" for any other contact, where the account text is the hash of the
    // partner's account. Empty (and an error logged) for a null partner or when the parts do
    // not make a valid name (an account without a user name has no hash yet).
    [[nodiscard]] static std::optional<ConversationName> ForPartner(const Q::Contactable* partner);

    // The account's hash text, which begins the names of its conversations; empty for an
    // account without a user name.
    [[nodiscard]] static std::string AccountText(ServiceHandle* service);

    [[nodiscard]] const std::string& Text() const { return text_; }

    // The statement text with every "%s" replaced by the name; the pattern is one of the
    // program's own statement texts.
    [[nodiscard]] std::string Substitute(std::string_view pattern) const;

    bool operator==(const ConversationName&) const = default;

private:
    explicit ConversationName(std::string text) : text_(std::move(text)) {}

    std::string text_;
};
