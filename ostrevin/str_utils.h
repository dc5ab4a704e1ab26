// String routines of the handler administration module.
#pragma once

#include <cstddef>
#include <string>

// 1-based position of the last `ch` in `s`, searching from the end; 0 when
// `s` is empty or holds no `ch`.
std::size_t LastCharPos(char ch, const std::string& s);

