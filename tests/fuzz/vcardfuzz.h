#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry points of the vCard reader, in the form libFuzzer calls (see scripts/fuzz-vcard);
// the replay test runs the kept corpus through them. Each returns 0 and must neither crash nor
// leak, whatever the bytes.

// The tokenizer alone, fed whole and then in pieces of the first byte's size.
int fuzzVCardTokenizer(const uint8_t *data, size_t size);
// The whole reading side: bytes to cards to contacts.
int fuzzVCardImport(const uint8_t *data, size_t size);
