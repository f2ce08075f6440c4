// Writes the other encodings of a text X file, as exporters write them: binary with 32- or 64-bit
// floats, and MSZIP-compressed text or binary. Tests keep one text fixture and derive the rest.
#pragma once

#include <cstddef>
#include <string>

namespace xfiletest {

// The binary form of a text X file: template definitions token by token, data values as integer
// and float lists (a number with '.', 'e' or 'E' is a float), a string followed by its separator.
std::string TextToBinary(const std::string& text, bool bDoubles);

// The compressed form of a text or binary X file: "tzip" or "bzip" in the header, the inflated
// size, then MSZIP blocks of at most iBlockSize bytes each, every block deflated with the one
// before it as its dictionary.
std::string Compress(const std::string& file, size_t iBlockSize = 32768);

} // namespace xfiletest
