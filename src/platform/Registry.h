#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A read-only registry of machine-wide settings, the place where other programs announce
// where their tools live. On this platform it is one text file that only the administrator
// may write:
//
//   ; comment
//   [SOFTWARE\Microsoft\Shared Tools\MSINFO]
//   PATH=/usr/bin/system-information
//   Count=dword:0000001a
//   Blob=hex:01,02,ff
//
// Each [section] is a key under HKEY_LOCAL_MACHINE; key and value names ignore case. A value is
// text unless it starts with "dword:" (1 to 8 hex digits, a 32-bit number) or "hex:" (bytes);
// text in double quotes is taken as is, spaces and prefixes included. Malformed lines and lines
// before the first section are ignored.
namespace ksynth::registry {

inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002;
// What the About window asks when it opens a key; the registry only ever grants reading.
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x2003F;

// Value types.
inline constexpr std::uint32_t REG_SZ = 1;      // text, stored with its terminating zero
inline constexpr std::uint32_t REG_BINARY = 3;  // bytes
inline constexpr std::uint32_t REG_DWORD = 4;   // 32-bit number, low byte first

// Results of opening keys and reading values.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_MORE_DATA = 234;

// The bytes readKeyValue makes room for.
inline constexpr std::size_t valueBufferSize = 1024;

// Where the registry file lives and whose file is believed.
struct RegistrySource {
    std::filesystem::path file = "/etc/ksynth/registry.ini";
    // The file and its folder count only when owned by root (or by this user id) and writable
    // by nobody else. Leave it 0 outside tests.
    std::uint32_t trustedOwner = 0;
};

// One stored value.
struct Value {
    std::uint32_t type = REG_SZ;
    std::vector<std::uint8_t> data;
};

// A key opened for reading: its values as the file held them when it was opened.
struct OpenKey {
    std::map<std::string, Value> values;  // by lower-case name
};

// The keys of the registry text `text`, by lower-case name; see the format above.
std::map<std::string, OpenKey> parseRegistry(std::string_view text);

// Opens `keyName` under `root` from `source`. ERROR_SUCCESS and the key in `key`, or
// ERROR_FILE_NOT_FOUND when the root is not HKEY_LOCAL_MACHINE, the file is missing, unreadable,
// larger than 1 MiB or not trusted, or it lacks the key. `access` is accepted as asked: nothing
// here ever writes.
long openKey(const RegistrySource& source, std::uint32_t root, std::string_view keyName,
             std::uint32_t access, OpenKey& key);

// Reads value `valueName` of `key` (the empty name is the key's default value). On entry `size`
// is how many bytes `buffer` may take; on success the value's bytes are copied there and `size`
// and `type` describe them. ERROR_MORE_DATA (buffer untouched, `size` the bytes needed) when the
// value does not fit, ERROR_FILE_NOT_FOUND when there is no such value.
long queryValue(const OpenKey& key, std::string_view valueName, std::uint32_t& type,
                std::span<std::uint8_t> buffer, std::uint32_t& size);

// Reads value `valueName` of key `keyName` under `root` into `text` through a zero-filled
// buffer of 1024 bytes, cut at its first zero byte. Text is given as it is; a 32-bit number
// as the decimal text of the hex digits of its bytes before the first zero byte, written last
// byte first without leading zeros (0x1020 gives "4128", 0x0102 gives "18", 0x0100 gives "0");
// other types leave `text` as it was. True when the value was read;
// false with `text` empty when the key or value is missing or the value needs more than 1024
// bytes (text counts its bytes in UTF-8 plus the terminating zero).
bool readKeyValue(std::uint32_t root, std::string_view keyName, std::string_view valueName,
                  std::string& text, const RegistrySource& source);

// The step of readKeyValue after the key is open: value `valueName` of `key` into `text`, as
// above.
bool readValueText(const OpenKey& key, std::string_view valueName, std::string& text);

// The same, from the machine's registry file.
bool readKeyValue(std::uint32_t root, std::string_view keyName, std::string_view valueName,
                  std::string& text);

}  // namespace ksynth::registry
