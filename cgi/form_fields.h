// The form fields of a request body.
#pragma once

#include <string>

#include "string_list.h"

// Decodes a request body into form fields: split at "&", "+" to a blank,
// "%" and two hexadecimal digits to that byte (any other "%" stays); one
// "name=value" line each, in order. Empty parts (between "&&", or a leading
// or trailing "&") give no line.
TStringList DecodeFormFields(const std::string& body);
