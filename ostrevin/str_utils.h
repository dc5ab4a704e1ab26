// String routines of the handler administration module.
#pragma once

#include <cstddef>
#include <string>

namespace ostrevin {

// 1-based position of the last `Ch` in `S`, searching from the end; 0 when
// `S` is empty or holds no `Ch`.
std::size_t LastCharPos(char Ch, const std::string& S);

}  // namespace ostrevin
