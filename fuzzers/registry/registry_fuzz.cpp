// The registry reader. The input is a registry file's text. Every value it holds answers a query
// by the size it states, and reads as text exactly when it fits the 1024-byte buffer.

#include <algorithm>
#include <array>
#include <string>

#include "FuzzSupport.h"
#include "platform/Registry.h"

namespace {

using namespace ksynth::registry;

bool lowerCase(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void checkValue(const OpenKey& key, const std::string& name, const Value& value) {
    FUZZ_CHECK(lowerCase(name));
    FUZZ_CHECK(value.type == REG_SZ || value.type == REG_DWORD || value.type == REG_BINARY);
    if (value.type == REG_DWORD) FUZZ_CHECK(value.data.size() == 4);
    // A REG_SZ value has to carry its terminating zero byte.
    if (value.type == REG_SZ) FUZZ_CHECK(!value.data.empty() && value.data.back() == 0);

    std::array<std::uint8_t, valueBufferSize> buffer{};
    // size goes in as the buffer's capacity and must come back as the value's full size, even when
    // the buffer is too small.
    std::uint32_t size = valueBufferSize;
    std::uint32_t type = 0;
    const long queried = queryValue(key, name, type, buffer, size);
    const bool fits = value.data.size() <= valueBufferSize;
    // A 1025-byte value, one past the buffer, must give ERROR_MORE_DATA with size 1025 and its
    // type.
    FUZZ_CHECK(queried == (fits ? ERROR_SUCCESS : ERROR_MORE_DATA));
    FUZZ_CHECK(size == value.data.size() && type == value.type);
    if (fits) FUZZ_CHECK(std::equal(value.data.begin(), value.data.end(), buffer.begin()));

    std::array<std::uint8_t, 4> small{};
    // Four bytes hold a REG_DWORD exactly, while a value of 5 bytes or more must report
    // ERROR_MORE_DATA.
    size = small.size();
    FUZZ_CHECK((queryValue(key, name, type, small, size) == ERROR_MORE_DATA) ==
               (value.data.size() > small.size()));

    // Starting from a non-empty text shows that a failed read clears it rather than leaving it as
    // it was.
    std::string text = "before";
    FUZZ_CHECK(readValueText(key, name, text) == fits);
    if (!fits) {
        FUZZ_CHECK(text.empty());
    } else if (value.type == REG_SZ) {
        // The text ends at the first zero byte, so a zero inside the data cuts it short.
        const auto zero = std::find(value.data.begin(), value.data.end(), std::uint8_t{0});
        FUZZ_CHECK(text == std::string(value.data.begin(), zero));
    } else if (value.type == REG_DWORD) {
        // A REG_DWORD reads as unsigned decimal digits only.
        FUZZ_CHECK(!text.empty() && text.find_first_not_of("0123456789") == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [keyName, key] : parseRegistry(text)) {
        FUZZ_CHECK(lowerCase(keyName));
        for (const auto& [name, value] : key.values) checkValue(key, name, value);
    }
    return 0;
}
