/*
 * Reads and writes the data store's named variables as numbers or text. Every call looks the
 * variable up by name and leaves conversion to the variable object.
 */
#include "core/api/ApiVariables.h"

#include "core/api/Data.h"

#include <cstring>

namespace api {

int VX_GetVariableInt(const char* name) {
    return vexilon::Data::Instance()->GetVariable(name)->GetInt();
}

std::int64_t VX_GetVariableInt64(const char* name) {
    return vexilon::Data::Instance()->GetVariable(name)->GetInt64();
}

std::size_t VX_GetVariableString(const char* name, char* buffer, std::size_t size) {
    // The counted pointer keeps the variable, and so the text referred to below, alive until the
    // copy is done.
    const counted_ptr<vexilon::Variant> variable = vexilon::Data::Instance()->GetVariable(name);
    const std::string& text = variable->Text();
    // The strict comparison leaves room for the NUL: a text of 5 characters needs a size of at
    // least 6.
    if (buffer != nullptr && text.size() < size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return text.size();
}

void VX_SetVariableInt(const char* name, int value) {
    vexilon::Data::Instance()->GetVariable(name)->SetInt(value);
}

void VX_SetVariableInt64(const char* name, std::int64_t value) {
    vexilon::Data::Instance()->GetVariable(name)->SetInt64(value);
}

void VX_SetVariableString(const char* name, const char* text) {
    vexilon::Data::Instance()->GetVariable(name)->SetString(text);
}

} // namespace api
