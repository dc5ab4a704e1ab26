// The directory entry of the listing page and its size text.
#pragma once

#include <cstdint>
#include <string>

class THttpDirEntry {
 public:
  std::string Name;
  std::int64_t Size = 0;
  std::int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool IsVolume = false, IsDirectory = false, IsReadOnly = false, IsSystem = false,
       IsHidden = false;
};

// Size text with the user's separators.
std::string FormatSize(std::int64_t size);
// Size text with the given separators.
std::string FormatSize(std::int64_t size, char thousandSeparator, char decimalSeparator);
