// The frame of every page of the console modules: the document head with
// its style sheet, the footer with the server's administration links, and
// the start of an error page. Titles and messages go in as mark-up, as they
// stand: the caller escapes every value in them first.
#pragma once

#include <string>

#include "cgi/string_list.h"

void AddStyleSheet(TStringList& lines);

// The page start up to and with "<body>", titled `titleMarkup`.
void AddPageHeader(TStringList& lines, const std::string& titleMarkup);

void AddPageFooter(TStringList& lines);

// The page start titled `messageMarkup` and the heading "Error CODE: "
// followed by it.
void AddErrorPage(TStringList& lines, const std::string& messageMarkup, int code);
