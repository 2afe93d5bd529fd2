#include "ui/common/VXMessagePackMessage.h"

#include "ui/common/JSONMembers.h"

namespace ui {

VXMessagePackMessage
VXMessagePackMessage::messageWithDictionary(const json::JSONDictionary& dictionary) {
    return VXMessagePackMessage(jsonmembers::integer(dictionary, "message_pack_entry_id"),
                                jsonmembers::integer(dictionary, "message_pack_id"),
                                jsonmembers::text(dictionary, "name"),
                                jsonmembers::text(dictionary, "content"));
}

} // namespace ui
