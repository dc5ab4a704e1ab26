// The form fields of a request body.
#pragma once

#include <cstddef>
#include <string>

#include "string_list.h"

// Decodes a request body into form fields: split at "&", "+" to a blank,
// "%" and two hexadecimal digits to that byte (any other "%" stays); one
// "name=value" line each, in order. Empty parts (between "&&", or a leading
// or trailing "&") give no line.
TStringList DecodeFormFields(const std::string& body);

// How many fields DecodeFormFields gives for `body`, counted without
// decoding; HasFormFields: whether it gives any.
std::size_t CountFormFields(const std::string& body);
bool HasFormFields(const std::string& body);
