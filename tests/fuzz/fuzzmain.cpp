// libFuzzer's entry for one target, chosen when built (MERIVANE_FUZZ_TARGET); scripts/fuzz-vcard
// builds it.
#include "tests/fuzz/vcardfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return MERIVANE_FUZZ_TARGET(data, size);
}
