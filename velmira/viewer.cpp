#include "viewer.h"

#include "cgi/sysutils.h"
#include "cgi/http_app.h"
#include "common/str_utils.h"
#include "platform/platform.h"

std::string QueryParam(const std::string& QueryString, const std::string& Name) {
  TStringList Parts;
  Parts.SetText(ReplaceAll(QueryString, "&", "\n"));
  return Parts.Values(Name);
}

std::int32_t FontSize(const std::string& QueryString) {
  return StrToIntDef(QueryParam(QueryString, "size"), DefaultFontSize);
}

std::string ShownEntry(const std::string& Entry) {
  // The page may be fetched by any script of the site: a cookie marked
  // HttpOnly or a user's credentials must not be read off it.
  const std::size_t Eq = Entry.find('=', 1);
  if (Eq != std::string::npos) {
    const std::string Name = Entry.substr(0, Eq);
    if (SameText(Name, "HTTP_COOKIE") || SameText(Name, "HTTP_AUTHORIZATION")) {
      return Name + "=(hidden)";
    }
  }
  return Entry;
}

void AddEnvironment(TStringList& Lines, const std::vector<std::string>& Entries) {
  for (const std::string& Entry : Entries) Lines.Add(ShownEntry(Entry));
}

namespace {

// Every value on the page (path, colour, file lines, environment entries) is
// escaped: the colour stands in a style attribute and the lines inside the
// text area, and none of them may close either.
std::string TextAreaStart(std::int32_t Size, const std::string& Color) {
  return "<textarea style=\"font-size: " + IntToStr(Size) + "; color: " + HTMLEncode(Color) +
         "\"" + " cols=\"60\" rows=\"30\" name=\"text\">";
}

}  // namespace

std::string BuildViewerPage(const std::string& FilePath, const std::string& QueryString,
                            const std::vector<std::string>& Environment) {
  TStringList Page;
  Page.Add("<html><head></head><body>");

  const std::int32_t Size = FontSize(QueryString);
  const std::string Color = QueryParam(QueryString, "color");

  if (!platform::FileExists(FilePath)) {
    Page.Add("<h1>No input file specified</h1>");
  } else {
    Page.Add("<h3>Content of " + HTMLEncode(FilePath) + "</h3>");
    std::string Content;
    if (platform::ReadWholeFile(FilePath, Content) == platform::ReadResult::Ok) {
      // The text ends at a NUL byte.
      const std::size_t Nul = Content.find('\0');
      if (Nul != std::string::npos) Content.resize(Nul);
      TStringList Lines;
      Lines.SetText(Content);
      Lines.Add("Environment variables:");
      AddEnvironment(Lines, Environment);

      Page.Add(TextAreaStart(Size, Color));
      for (const std::string& Line : Lines) Page.Add(HTMLEncode(Line));
      Page.Add("</textarea>");
    } else {
      // Held open for writing by another process, no read access, or gone
      // since the test: an empty text area, and the page still ends whole.
      Page.Add(TextAreaStart(Size, Color));
      Page.Add("</textarea>");
    }
  }

  Page.Add("</body></html>");
  return ViewerHeader + Page.Text();
}

int ViewerMain(const std::string& FilePath) {
  platform::InitProcess();
  platform::WriteStdout(
      BuildViewerPage(FilePath, GetEnv("QUERY_STRING"), platform::EnvironmentStrings()));
  return 0;
}
