#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A compiled message catalog, as GNU msgfmt writes it (a .mo file): the translation of each
// source text. The program's catalogs are compiled by the build and embedded in the programs;
// this reader takes their bytes.
namespace ksynth::text {

// The separator msgfmt puts between a message's context and its source text.
inline constexpr char kContextSeparator = '\x04';

class MessageCatalog {
public:
    // The messages of the .mo file in `bytes` (either byte order, any revision with the same
    // major number 0). Nothing when the bytes are not such a file: too short for the header, a
    // wrong magic number or major revision, or a table or a string that lies (even partly)
    // outside the bytes or a string without its terminating NUL. The header entry (the empty
    // source text), entries with plural forms and empty translations are left out. The
    // messages are copied: the bytes may go afterwards.
    static std::optional<MessageCatalog> read(std::span<const std::uint8_t> bytes);

    // The translation of `source` (for a message with a context: the context, kContextSeparator
    // and the source text), or nothing when the catalog has none.
    std::optional<std::string_view> find(std::string_view source) const;

    // How many translations the catalog holds.
    std::size_t size() const { return m_translations.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_translations;
};

}  // namespace ksynth::text
