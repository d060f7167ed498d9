// The profile reader and writer. The input is a section name, a key and a value, each ended by
// a NUL byte, then a profile file's text. Writing the entry into the text keeps every other
// byte and reads back what was written, within the 255-byte cut; writing several entries at
// once gives the bytes of writing each in turn.

#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/Profile.h"

namespace {

using namespace ksynth;

std::string_view trimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `after` is `before` with one stretch replaced, and the stretch of `before` that went lies
// within one line: every other line keeps its bytes.
bool onlyOneLineChanged(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::string_view removed = before.substr(prefix, before.size() - prefix - suffix);
    return removed.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields({data, size});
    const std::string_view section = fields.next();
    const std::string_view key = fields.next();
    const std::string_view value = fields.next();
    const ProfileText before{std::string(fields.rest())};

    // Reading never fails and never gives more than the cut; the one-pass index reads the same.
    const std::string found = before.read(section, key, "\x01");
    FUZZ_CHECK(found.size() <= kProfileValueLimit);
    FUZZ_CHECK(ProfileIndex(before).read(section, key, "\x01") == found);

    // The writer's callers pass only names and values that these checks let through.
    if (profileNameProblem(section, key) || profileLineProblem(value)) return 0;
    ProfileText after = before;
    after.write(section, key, value);
    const std::optional<std::string_view> stored = after.find(section, key);
    FUZZ_CHECK(stored && stored->substr(0, kProfileValueLimit) ==
                             trimmedBlanks(value).substr(0, kProfileValueLimit));
    if (!profileValueProblem(value)) FUZZ_CHECK(*stored == value);
    FUZZ_CHECK(onlyOneLineChanged(before.bytes(), after.bytes()));

    // Several entries written at once give the bytes of writing each in turn, and writing them
    // again changes nothing.
    const std::string otherKey = std::string(key) + "2";
    const ProfileEntry both[] = {{key, value}, {otherKey, value}};
    ProfileText together = before;
    together.write(section, both);
    ProfileText inTurn = after;
    inTurn.write(section, otherKey, value);
    FUZZ_CHECK(together.bytes() == inTurn.bytes());
    inTurn.write(section, both);
    FUZZ_CHECK(inTurn.bytes() == together.bytes());
    return 0;
}
