/*
 * Serves read-only look-ups in the machine's registry file. openKey first checks that the file and
 * its folder are owned by root or trustedOwner and writable by nobody else, then reads the whole
 * file and parses it into keys whose values are typed byte strings. It does this on every call, so
 * each OpenKey is a snapshot that later edits of the file do not change. queryValue copies a
 * value's bytes into a caller's buffer, and readValueText turns them into text through a fixed
 * buffer.
 */
#include "Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

namespace ksynth::registry {
namespace {

// Used both against the size fstat reports and while reading, so a file that grows after the check
// is refused as well.
constexpr std::size_t kLargestFile = 1 << 20;  // bytes

// ASCII letters only; bytes above 127 pass unchanged. Every key and value name goes through this,
// on storing and on looking up, which is what makes names ignore case.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

// Only spaces and tabs count as blanks; an all-blank text gives the empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only the text side is lowered, so `prefix` must already be lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowerCase(text.substr(0, prefix.size())) == prefix;
}

// No sign and no "0x" are accepted, and the empty text is refused. With at most 8 digits the
// number fits 32 bits: "1a" gives 26.
std::optional<std::uint32_t> hexNumber(std::string_view digits, std::size_t maximumDigits) {
    if (digits.empty() || digits.size() > maximumDigits) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    return number;
}

std::optional<Value> parseValue(std::string_view text) {
    Value value;
    // Quotes are only stripped, without escapes, so "dword:1" in quotes stays text. A lone quote
    // character is too short to be quoted and is kept as text.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    } else if (startsWithIgnoringCase(text, "dword:")) {
        auto number = hexNumber(trimmed(text.substr(6)), 8);
        if (!number) return std::nullopt;
        value.type = REG_DWORD;
        for (int k = 0; k < 4; ++k)
            value.data.push_back(static_cast<std::uint8_t>(*number >> (8 * k)));
        return value;
    } else if (startsWithIgnoringCase(text, "hex:")) {
        value.type = REG_BINARY;
        std::string_view rest = text.substr(4);
        // "hex:01,02,ff" gives 01 02 ff. A trailing comma leaves a blank rest and ends the loop,
        // and "hex:" alone gives no bytes. An empty item, as in "01,,02", fails the whole value,
        // so the line is dropped.
        while (!trimmed(rest).empty()) {
            const auto comma = rest.find(',');
            auto byte = hexNumber(trimmed(rest.substr(0, comma)), 2);
            if (!byte) return std::nullopt;
            value.data.push_back(static_cast<std::uint8_t>(*byte));
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
        return value;
    }
    value.type = REG_SZ;
    value.data.assign(text.begin(), text.end());
    // The terminating zero is counted in the data, so "abc" takes 4 bytes of a reader's buffer.
    value.data.push_back(0);
    return value;
}

bool trusted(const struct stat& status, std::uint32_t trustedOwner) {
    const bool owner = status.st_uid == 0 || status.st_uid == trustedOwner;
    return owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file's text when it is a regular file that only its trusted owner can change; nothing
// otherwise, so a registry anyone could write is never believed.
std::optional<std::string> trustedText(const RegistrySource& source) {
    // The folder must pass the same test, since whoever may write a folder can replace the files
    // in it.
    struct stat folder {};
    // A bare file name has an empty parent, which is the working directory.
    const auto parent =
        source.file.parent_path().empty() ? std::filesystem::path(".") : source.file.parent_path();
    if (::stat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        !trusted(folder, source.trustedOwner)) {
        return std::nullopt;
    }
    // Opening does not wait: a named pipe in the file's place would block an ordinary open.
    const int fd =
        ::open(source.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // With O_NOFOLLOW, a symbolic link in the file's place makes the open fail, and the file
    // counts as missing.
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat file {};
    // The checks look at the opened file itself, so it cannot be swapped after them.
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && trusted(file, source.trustedOwner) &&
        static_cast<std::uint64_t>(file.st_size) <= kLargestFile) {
        std::string bytes;
        std::array<char, 4096> chunk{};
        ssize_t count;
        // The loop ends at end of file (0), on a read error (-1), or when a chunk would pass the
        // limit. Only the clean end gives text, so a file cut short by an error or grown too large
        // gives nothing.
        while ((count = ::read(fd, chunk.data(), chunk.size())) > 0 &&
               bytes.size() + static_cast<std::size_t>(count) <= kLargestFile) {
            bytes.append(chunk.data(), static_cast<std::size_t>(count));
        }
        if (count == 0) text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

}  // namespace

std::map<std::string, OpenKey> parseRegistry(std::string_view text) {
    // A UTF-8 byte order mark before the first line is skipped.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::map<std::string, OpenKey> keys;
    OpenKey* section = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // A repeated section header returns to the same key, merging its values. The pointer
            // stays valid because inserting into a std::map moves no element.
            section = &keys[lowerCase(trimmed(line.substr(1, line.size() - 2)))];
            continue;
        }
        const auto equals = line.find('=');
        // Lines before the first section and lines without '=' are skipped. "=x" stores under the
        // empty name, the key's default value. A later line with the same name replaces the
        // earlier one, but one whose value fails to parse keeps it.
        if (!section || equals == std::string_view::npos) continue;
        if (auto value = parseValue(trimmed(line.substr(equals + 1)))) {
            section->values[lowerCase(trimmed(line.substr(0, equals)))] = std::move(*value);
        }
    }
    return keys;
}

// The file is read and parsed afresh on each call. On failure `key` is left as it was; on success
// the found key is moved into it.
long openKey(const RegistrySource& source, std::uint32_t root, std::string_view keyName,
             std::uint32_t /*access*/, OpenKey& key) {
    if (root != HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    const auto text = trustedText(source);
    if (!text) return ERROR_FILE_NOT_FOUND;
    auto keys = parseRegistry(*text);
    const auto found = keys.find(lowerCase(keyName));
    if (found == keys.end()) return ERROR_FILE_NOT_FOUND;
    key = std::move(found->second);
    return ERROR_SUCCESS;
}

long queryValue(const OpenKey& key, std::string_view valueName, std::uint32_t& type,
                std::span<std::uint8_t> buffer, std::uint32_t& size) {
    const auto found = key.values.find(lowerCase(valueName));
    if (found == key.values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    type = value.type;
    // The room is the smaller of what the caller allows and what the span holds. On
    // ERROR_MORE_DATA, `type` and `size` are still set, so the caller learns the bytes needed.
    const std::size_t room = std::min<std::size_t>(size, buffer.size());
    size = static_cast<std::uint32_t>(value.data.size());
    if (value.data.size() > room) return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), buffer.begin());
    return ERROR_SUCCESS;
}

bool readKeyValue(std::uint32_t root, std::string_view keyName, std::string_view valueName,
                  std::string& text, const RegistrySource& source) {
    OpenKey key;
    // The access asked for is ignored by openKey.
    if (openKey(source, root, keyName, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) {
        text.clear();
        return false;
    }
    return readValueText(key, valueName, text);
}

bool readValueText(const OpenKey& key, std::string_view valueName, std::string& text) {
    std::array<std::uint8_t, valueBufferSize> buffer{};
    std::uint32_t size = valueBufferSize;
    std::uint32_t type = 0;
    // `size` starts at the whole buffer, so a value over 1024 bytes fails here and `text` is
    // emptied.
    if (queryValue(key, valueName, type, buffer, size) != ERROR_SUCCESS) {
        text.clear();
        return false;
    }
    // Text stops at its first zero byte, its own terminator or an earlier one inside it. A value
    // filling all 1024 bytes with no zero is taken whole.
    const auto zero = std::find(buffer.begin(), buffer.end(), std::uint8_t{0});
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                                 static_cast<std::size_t>(zero - buffer.begin()));
    if (type == REG_SZ) {
        text = bytes;
    } else if (type == REG_DWORD) {
        // Each byte's hex digits, last byte first and without leading zeros, read as one number.
        std::uint64_t number = 0;
        for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
            const auto byteValue = static_cast<std::uint8_t>(*byte);
            // Example: dword:0a0b is stored 0b 0a 00 00 and cut to 0b 0a. Read last byte first, 0a
            // is below 16 and gives 10, then 0b gives 10*16+11 = 171.
            number = byteValue < 16 ? number * 16 + byteValue : number * 256 + byteValue;
        }
        text = std::to_string(number);
    }
    return true;
}

bool readKeyValue(std::uint32_t root, std::string_view keyName, std::string_view valueName,
                  std::string& text) {
    // The default RegistrySource gives the machine's file, believed only when root owns it.
    return readKeyValue(root, keyName, valueName, text, RegistrySource{});
}

}  // namespace ksynth::registry
