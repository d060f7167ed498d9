#pragma once

#include <cstdint>
#include <span>

// The Japanese catalog, compiled from po/ja.po by the build and embedded in the program, so that
// no file has to be found at run time (the source file is generated: po/EmbedCatalog.cmake).
namespace ksynth::text {

// The bytes of the compiled catalog (a .mo file), there for the life of the program.
std::span<const std::uint8_t> japaneseCatalogBytes();

}  // namespace ksynth::text
