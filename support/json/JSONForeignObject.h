#pragma once

#include <optional>
#include <string>
#include <utility>

namespace json {

// An application object carried in a JSON value tree that is none of the JSON kinds (a date,
// a record, ...). The serializer cannot write it unless the object writes itself, or a
// filtering serializer converts it first.
class JSONForeignObject {
public:
    virtual ~JSONForeignObject() = default;

    // The type name that serialization errors show.
    [[nodiscard]] virtual std::string className() const = 0;
    // A human-readable text of the object, for errors and descriptions.
    [[nodiscard]] virtual std::string description() const = 0;
    // The object's own JSON bytes, inserted unchanged by the serializer; none for objects
    // that cannot write themselves.
    [[nodiscard]] virtual std::optional<std::string> JSONDataRepresentation() const {
        return std::nullopt;
    }
};

// An object that writes itself as JSON.
class JSONSerializable : public JSONForeignObject {
public:
    [[nodiscard]] virtual std::string serializedJSONData() const = 0;

    [[nodiscard]] std::optional<std::string> JSONDataRepresentation() const final {
        return serializedJSONData();
    }
};

// Bytes that are already JSON, written into a document unchanged.
class JSONSerializedData final : public JSONSerializable {
public:
    explicit JSONSerializedData(std::string data) : data_(std::move(data)) {}

    [[nodiscard]] const std::string& data() const noexcept { return data_; }
    [[nodiscard]] std::string serializedJSONData() const override { return data_; }
    [[nodiscard]] std::string className() const override { return "JSONSerializedData"; }
    [[nodiscard]] std::string description() const override { return data_; }

private:
    std::string data_;
};

} // namespace json
