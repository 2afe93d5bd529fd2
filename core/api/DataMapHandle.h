#pragma once

#include "core/api/DataMap.h"

#include <cstdint>
#include <string>

// The counted handle through which DataMaps cross the api boundary. A new handle has one
// reference; the last release frees the map and the handle. Every live handle is counted
// by api::LiveHandleCount().
struct DataMapHandle {
    uint32_t refCount = 0;
    DataMap* map = nullptr;
};

// Every function below accepts a null handle (and null keys) and then does nothing,
// returning false, null or 0.

[[nodiscard]] DataMapHandle* DataMap_Create();
// Adds a reference and returns the same handle.
DataMapHandle* DataMap_AddRef(DataMapHandle* handle);
void DataMap_Release(DataMapHandle* handle);

// Merges the binary form into the map; false on a truncated entry (earlier entries stay).
bool DataMap_Parse(DataMapHandle* handle, const void* data, int32_t length);
void DataMap_Clear(DataMapHandle* handle);

// Returns the size of the binary form. The form is written to buffer only when buffer is
// not null and size is at least that large; otherwise nothing is written.
uint32_t DataMap_Serialise(const DataMapHandle* handle, void* buffer, uint32_t size);
[[nodiscard]] std::string DataMap_SerialiseToString(const DataMapHandle* handle);

// False when the key is absent (outs untouched); else the value's bytes (valid until the
// map changes) and length.
bool DataMap_GetValue(const DataMapHandle* handle, const char* key, const char** value,
                      uint32_t* length);
// The value as a C string, or null when absent.
[[nodiscard]] const char* DataMap_GetString(const DataMapHandle* handle, const char* key);
// Decimal value as the C library's atoi reads it (leading blanks, sign, digits; the rest is
// ignored), saturated at the ends of int; 0 when absent.
[[nodiscard]] int DataMap_GetInt(const DataMapHandle* handle, const char* key);
// Decimal value as strtoull reads it in base 10 (a minus sign negates modulo 2^64; too
// large gives the maximum); 0 when absent.
[[nodiscard]] uint64_t DataMap_GetUInt64(const DataMapHandle* handle, const char* key);

void DataMap_SetInt(DataMapHandle* handle, const char* key, int value);
void DataMap_SetInt64(DataMapHandle* handle, const char* key, int64_t value);
void DataMap_SetBytes(DataMapHandle* handle, const char* key, const void* data, uint32_t length);
// A null text stores the empty value.
void DataMap_SetString(DataMapHandle* handle, const char* key, const char* text);
void DataMap_Remove(DataMapHandle* handle, const char* key);

// The built-in iterator: First moves to the first entry (false when empty), Next advances
// (false at the end, without a First, or after the map changed). Outs may be null.
bool DataMap_First(DataMapHandle* handle, const char** key, const char** value, uint32_t* length);
bool DataMap_Next(DataMapHandle* handle, const char** key, const char** value, uint32_t* length);

// The value at a dotted path, copied into a new zero-terminated buffer that the caller frees
// with DataMap_FreeValue. When absent, *length is 0 and *buffer is untouched.
void DataMap_GetPathValue(const DataMapHandle* handle, const char* path, char** buffer,
                          uint32_t* length);
// Frees a buffer of DataMap_GetPathValue and sets the pointer to null.
void DataMap_FreeValue(char** buffer);
// Sets the value at a dotted path; length 0 erases it (and nested maps left empty).
void DataMap_SetPathValue(DataMapHandle* handle, const char* path, const void* data,
                          uint32_t length);
