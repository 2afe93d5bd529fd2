#pragma once

#include "core/libcommon/Signal.h"

#include <string>

namespace vexilon {

// A named value shared through the data store, held as text. Every setter announces a
// change of the text (and only a change) on the changed signal, with a null argument;
// subscribers read the new value from the variable. Main thread only.
class Variant {
public:
    explicit Variant(std::string name) : Variant(std::move(name), std::string()) {}
    virtual ~Variant() = default;

    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    virtual Variant& SetInt(int value);
    virtual Variant& SetInt64(long long value);
    // A null text counts as the empty text.
    virtual Variant& SetString(const char* text);

    // The text read as the C library's atol reads it: leading white space, an optional
    // sign, decimal digits; 0 when it does not start with a number. Values beyond the
    // type's range are clamped to it.
    [[nodiscard]] virtual int GetInt() const;
    [[nodiscard]] virtual long long GetInt64() const;

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] const std::string& Text() const { return text_; }
    [[nodiscard]] fwk::Signal<void*>& Changed() { return changed_; }

protected:
    Variant(std::string name, std::string text);

    // Stores the text and emits the changed signal when it differs from the old one.
    void Assign(std::string text);
    // The same for a number's decimal text. The unread totals are set for every message
    // received: the text is made on the stack and copied into the old text's room, without a
    // string made and dropped for each value.
    void AssignDecimal(long long value);
    // Stores the text without announcing it (a setting loading its stored value).
    void Replace(std::string text) { text_ = std::move(text); }

private:
    std::string name_;
    std::string text_;
    fwk::Signal<void*> changed_;
};

} // namespace vexilon
