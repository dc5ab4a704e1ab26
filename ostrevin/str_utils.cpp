/*
 * Scans a string backward for a character and returns its 1-based position.
 */
#include "ostrevin/str_utils.h"

std::size_t LastCharPos(char ch, const std::string& s) {
  for (std::size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] == ch) return i;
  }
  return 0;
}

