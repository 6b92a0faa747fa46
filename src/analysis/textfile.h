#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vasorel {

// A text file read whole, or why it was not: only a regular file of at most a given size is
// read, and nothing on the way can block (a FIFO, a device or a folder is named, never read).
struct TTextFile {
  std::optional<std::string> Text;  // none: refused or unreadable; a leading UTF-8 BOM dropped
  // Why not, in Spanish, to follow the file's name: "es una carpeta, no un archivo".
  std::string Problem;
  bool TooBig = false;  // refused for its size alone
};

// Checks the path (following links) before opening it, opens it without blocking and checks the
// opened file again (the path may have changed in between), then reads at most maxBytes + 1
// bytes: more than maxBytes is refused.
TTextFile ReadTextFile(const std::filesystem::path& file, std::size_t maxBytes);

// The text without the UTF-8 byte order mark some editors put at its start.
std::string_view WithoutByteOrderMark(std::string_view text);

// "1 MiB", "64 MiB", "512 KiB", "100 bytes": a size as a limit is told.
std::string SizeText(std::size_t bytes);

}  // namespace vasorel
