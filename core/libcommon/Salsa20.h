#pragma once

#include <cstdint>

// Salsa20/20 stream cipher in the sixteen-word layout used by the login exchange, the
// enciphered settings and enciphered packet bodies.
//
// Words: 0, 5, 10, 15 constants; 1-4 and 11-14 key; 6-7 IV; 8-9 block counter (low, high).

struct Salsa20Context {
    uint32_t input[16] = {};
};

// A key size of 256 bits reads 32 key bytes ("expand 32-byte k"); any other size reads 16
// bytes used for both key halves ("expand 16-byte k"). The IV and block counter are left as
// they are: the login re-keys a cipher in the middle of its stream.
void Salsa20_KeySetup(Salsa20Context& context, const uint8_t* key, uint32_t keyBits);

// Stores the 8-byte IV and sets the block counter to 0.
void Salsa20_IVSetup(Salsa20Context& context, const uint8_t* iv);

// XORs length bytes of key stream into out (in and out may be the same buffer). The counter
// advances once per 64-byte block, including a last partial block, so every call starts on
// a fresh block: one call of 100 bytes equals calls of 64 and 36, but not of 10 and 90.
void Salsa20_EncryptBytes(Salsa20Context& context, const uint8_t* in, uint8_t* out,
                          uint32_t length);
void Salsa20_DecryptBytes(Salsa20Context& context, const uint8_t* in, uint8_t* out,
                          uint32_t length);

// Writes the bare key stream (zero bytes enciphered).
void Salsa20_KeystreamBytes(Salsa20Context& context, uint8_t* out, uint32_t length);
