#include "ostrevin/str_utils.h"

namespace ostrevin {

std::size_t LastCharPos(char Ch, const std::string& S) {
  for (std::size_t i = S.size(); i > 0; --i) {
    if (S[i - 1] == Ch) return i;
  }
  return 0;
}

}  // namespace ostrevin
