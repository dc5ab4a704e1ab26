// The reason phrases of the HTTP status codes.
#pragma once

#include <string>

// Reason phrase of a status code; a code outside the table gets a phrase by
// its class ("Informational", "Success", "Redirection", "Client Error",
// "Server Error"), or "Unknown" outside 100..599.
std::string StatusReason(int code);
