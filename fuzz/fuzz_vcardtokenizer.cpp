/*
 * libFuzzer entry point: copies each input into a QByteArray and runs the vCard tokenizer target.
 */
#include "fuzz/entries/fuzzentries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzentries::vcardTokenizer(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
