#include "MessageCatalog.h"

namespace ksynth::text {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint64_t kHeaderSize = 28;  // magic, revision, count, two tables, the hash
constexpr std::uint64_t kEntrySize = 8;    // length and offset of one string

// The 32-bit words of a .mo file in the byte order its magic number shows.
class Words {
public:
    Words(std::span<const std::uint8_t> bytes, bool bigEndian)
        : m_bytes(bytes), m_bigEndian(bigEndian) {}

    // The word at `offset`, which the caller has checked lies within the bytes.
    std::uint32_t at(std::uint64_t offset) const {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t byte = m_bytes[offset + (m_bigEndian ? i : 3 - i)];
            word = word << 8 | byte;
        }
        return word;
    }

    // String `index` of the table at `table`: its bytes without the NUL that ends it, or
    // nothing when the entry or the string lies outside the bytes or the NUL is missing.
    std::optional<std::string_view> string(std::uint64_t table, std::uint64_t index) const {
        const std::uint64_t entry = table + index * kEntrySize;
        if (entry + kEntrySize > m_bytes.size()) return std::nullopt;
        const std::uint64_t length = at(entry);
        const std::uint64_t offset = at(entry + 4);
        if (offset + length >= m_bytes.size() || m_bytes[offset + length] != 0) {
            return std::nullopt;
        }
        return std::string_view(reinterpret_cast<const char*>(m_bytes.data() + offset), length);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_bigEndian;
};

}  // namespace

std::optional<MessageCatalog> MessageCatalog::read(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    const Words little(bytes, false);
    const Words big(bytes, true);
    const bool bigEndian = little.at(0) != kMagic;
    if (bigEndian && big.at(0) != kMagic) return std::nullopt;
    const Words& words = bigEndian ? big : little;
    // Revision 1 adds strings that depend on the system after these tables; its plain strings
    // read as revision 0's.
    if ((words.at(4) >> 16) > 1) return std::nullopt;
    const std::uint64_t count = words.at(8);
    const std::uint64_t sources = words.at(12);
    const std::uint64_t translations = words.at(16);
    if (sources + count * kEntrySize > bytes.size() ||
        translations + count * kEntrySize > bytes.size()) {
        return std::nullopt;
    }

    MessageCatalog catalog;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::optional<std::string_view> source = words.string(sources, i);
        const std::optional<std::string_view> translation = words.string(translations, i);
        if (!source || !translation) return std::nullopt;
        // The header, and plural forms (a NUL between the singular and the plural).
        if (source->empty() || source->find('\0') != std::string_view::npos) continue;
        if (translation->empty()) continue;
        catalog.m_translations.emplace(*source, *translation);
    }
    return catalog;
}

std::optional<std::string_view> MessageCatalog::find(std::string_view source) const {
    const auto found = m_translations.find(source);
    if (found == m_translations.end()) return std::nullopt;
    return found->second;
}

}  // namespace ksynth::text
