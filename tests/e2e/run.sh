#!/usr/bin/env bash
# End-to-end tests: the sample site behind Apache httpd, checked with an HTTP
# client and in headless Chromium. Artefacts (screenshots, logs) go to $1.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
artefacts=${1:-$root/build/e2e}
mkdir -p "$artefacts"

# The font draws the Japanese names in the screenshots.
packages=(apache2 curl wget chromium fonts-ipafont-gothic)
# Node.js may come from elsewhere; Debian's is the fallback.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
"$root/scripts/need" "${packages[@]}" || { echo "installing ${packages[*]} failed"; exit 1; }
(cd "$here" && npm ci --no-audit --no-fund --silent) || { echo "npm ci failed"; exit 1; }

site=$(mktemp -d /tmp/corvenna-e2e.XXXXXX); chmod 755 "$site"
cleanup() { "$root/scripts/demo" --stop "$site" >/dev/null 2>&1; cp "$site/logs/error.log" "$artefacts/apache-error.log" 2>/dev/null; rm -rf "$site"; }
trap cleanup EXIT

base=$("$root/scripts/demo" --start "$site") || { echo "the server did not start"; exit 1; }
base=${base%/}
echo "server at $base"
mods=$site/install/modules
dat=$mods/modules.dat

passed=0 failed=0
check() {  # check NAME COMMAND [ARG...]
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}
get() { curl -s -D "$site/h" -o "$site/b" "$@"; }
# A settings post as an administrator's script sends it: with an Origin that
# names the server.
post() { local url=$1; shift; get -H "Origin: $base" "$@" "$url"; }
status_is() { grep "^HTTP/" "$site/h" | tail -n1 | grep -q " $1"; }
header_has() { grep -qi "^$1" "$site/h"; }
body_has() { grep -qF -- "$1" "$site/b"; }
body_lacks() { ! grep -qF -- "$1" "$site/b"; }
reload() { "$root/scripts/demo" --reload "$site" >"$site/reload.log" 2>&1 || { cat "$site/reload.log"; return 1; }; }

# Files only the tests need.
cat >"$site/site/cgi/status.pl" <<'PL'
print "Status: 201 Created\r\nX-Script: perl\r\nContent-Type: text/plain\r\n\r\ncreated";
PL
cat >"$site/site/cgi/slow.pl" <<'PL'
sleep 30; print "Content-Type: text/plain\r\n\r\nlate";
PL
# Real Perl CGI scripts as they end their header on Linux: with LF LF.
cat >"$site/site/cgi/download.pl" <<'PL'
binmode STDOUT;
print "Content-Type: application/octet-stream\n\n";
print "head\r\n\r\nafter an empty line\n\nand another\x00\xff end";
PL
printf 'head\r\n\r\nafter an empty line\n\nand another\0\377 end' >"$site/download.expected"
cat >"$site/site/cgi/redirect.pl" <<'PL'
print "Location: http://$ENV{HTTP_HOST}/home/index.html\n\n";
PL
cat >"$site/site/cgi/dies.pl" <<'PL'
die "no database\n";
PL
cat >"$site/site/cgi/length.pl" <<'PL'
print "Content-Type: text/plain\nContent-Length: 2\n\nhello world";
PL
printf '# A note\nin markdown\n' >"$site/site/docs/note.md"
printf 'first paragraph\n\nsecond paragraph\n\n\nthird paragraph\n' >"$site/site/blank-line.txt"
# A text file whose first lines read like a header block.
printf 'Set-Cookie: evil=1\nStatus: 302\nLocation: http://evil.test/\n\nthe text\n' >"$site/site/docs/header-like.txt"
# Outside the document root: no request path reaches it.
mkdir -p "$site/outside"
printf 'secret\n' >"$site/outside/secret.txt"
printf 'print "Content-Type: text/plain\\n\\nsecret script";\n' >"$site/outside/x.pl"
printf 'plain data\n' >"$site/site/docs/plain.data"

# A folder of names that are hard to list, link and fetch. Each file holds a
# token of its own, so a crawl shows which files it reached whatever names
# the crawler gives its copies.
hard_names=(
  'café.txt' '日本.data' 'Ελληνικά' 'emoji 😀.bin' 'naïve résumé.data' 'UPPER.TXT'
  $'\xe9t\xe9.data' $'\xff\xfe' $'mixed \xc3 byte.data'
  'with blank.data' ' leading blank' 'trailing blank ' 'two  blanks'
  '100%.data' '%41%42.data' '%zz' 'hash#tag' 'question?mark' 'a&b' 'a+b' 'equals=sign'
  "it's" 'say "hi"' '<tag>' 'a>b' 'semi;colon' 'comma,name' 'back\slash' 'colon:name'
  '[brackets]' '{braces}' 'pipe|bar' 'caret^' 'tick`' 'tilde~' 'dollar$name' 'at@name'
  'excl!' '(parens)' 'star*' '-dash-first' 'many.dots.in.name.data'
  "$(printf 'long%.0s' {1..50}).data"
  'folder é & ü/inner #1.txt' 'folder é & ü/日本 ?2.data'
)
names=$site/site/names
mkdir -p "$names/folder é & ü"
for i in "${!hard_names[@]}"; do printf 'hard-name-token-%d\n' "$i" >"$names/${hard_names[$i]}"; done

# A handler outside the modules folder, for the browser's add of a module.
mkdir -p "$site/handlers"
cp "$mods/velmira.exe" "$site/handlers/md-viewer.exe"
[ "$(id -u)" -eq 0 ] && chown -R www-data "$site/install" "$site/handlers"

# --- pages served through the modules

listing_without_index() {
  get "$base/docs/" && status_is 200 && body_has "<h3>Index of /docs/:</h3>" &&
    body_has 'href="/docs/readme.txt"' && body_has 'href="/docs/img"'
}
subfolder_link() { get -L "$base/docs/img" && status_is 200 && body_has "logo.png"; }
index_redirect() {
  get "$base/home/" && status_is 302 && grep -qi "^Location: http://127.0.0.1:[0-9]*/home/index.html" "$site/h"
}
text_through_viewer() {
  get "$base/docs/readme.txt" && status_is 200 && body_has "A plain text file." && body_has "<textarea" &&
    body_has 'PHPRC=e:\phpapp\bin_gtk'
}
# The header block of the viewer's page ends at its first empty line: the
# empty lines of the file are the page's own.
text_with_empty_lines() {
  get "$base/blank-line.txt" && status_is 200 && body_has "<h3>Content of " && body_has "<textarea" &&
    body_has "first paragraph" && body_has "second paragraph" && body_has "third paragraph" &&
    [ "$(grep -ci '^Content-Type:' "$site/h")" -eq 1 ]
}
text_like_a_header() {
  get "$base/docs/header-like.txt" && status_is 200 && ! header_has "Set-Cookie" && ! header_has "Location" &&
    body_has "Set-Cookie: evil=1" && body_has "the text"
}
perl_download_whole() {
  curl -s -D "$site/h" -o "$site/b" "$base/cgi/download.pl" && status_is 200 &&
    header_has "Content-Type: application/octet-stream" && cmp -s "$site/b" "$site/download.expected"
}
perl_redirect() {
  get "$base/cgi/redirect.pl" && status_is 302 && grep -qi "^Location: http://127.0.0.1:[0-9]*/home/index.html" "$site/h"
}
perl_dies() { get "$base/cgi/dies.pl" && status_is 500 && body_has "Internal Server Error"; }
perl_own_length() {
  # Apache may send the body chunked instead: then no length at all.
  get "$base/cgi/length.pl" && status_is 200 && [ "$(grep -ci '^Content-Length:' "$site/h")" -le 1 ] &&
    { header_has "Content-Length: 11" || header_has "Transfer-Encoding: chunked"; } &&
    [ "$(cat "$site/b")" = "hello world" ]
}
cookie_hidden() {
  get -H "Cookie: session=s3cret" "$base/docs/readme.txt" && status_is 200 &&
    body_has "HTTP_COOKIE=(hidden)" && body_lacks "s3cret"
}
perl_script() { get "$base/cgi/hello.pl?x=1" && status_is 200 && body_has "Hello from Perl" && body_has "Query: x=1"; }
perl_own_status() {
  get "$base/cgi/status.pl" && status_is 201 && header_has "X-Script: perl" &&
    header_has "Content-Type: text/plain" && body_has created
}
perl_timeout() { get "$base/cgi/slow.pl" && status_is 500 && body_has "Process is now terminated"; }
missing_script() { get "$base/cgi/missing.pl" && status_is 404 && body_has "Document not found"; }
admin_page() { get "$base/\$$1" && status_is 200 && body_has "<h2>Module $1</h2>"; }

check "folder without index: listing" listing_without_index
check "listing link to a subfolder leads to its listing" subfolder_link
check "folder with index: redirect" index_redirect
check ".txt through the handler module and the viewer" text_through_viewer
check ".txt with empty lines: the page shows its heading and every line" text_with_empty_lines
check ".txt whose first lines read like a header: its text, no header" text_like_a_header
check "the viewer hides the request's cookie" cookie_hidden
check "perl script" perl_script
check "perl script's own status and headers" perl_own_status
check "perl script past the time-out: 500" perl_timeout
check "perl download holding empty lines arrives whole" perl_download_whole
check "perl script's Location alone: a redirect" perl_redirect
check "perl script that dies before its header: 500" perl_dies
check "perl script's own Content-Length: one, the true length" perl_own_length
check "missing script: 404 page" missing_script
for m in lumivane tessalin brannock_txt ostrevin brannock; do
  check "administration page /\$$m" admin_page "$m"
done

# --- what the server lets a client reach

# A query without "=" is a CGI program's command line: asked for directly, the
# viewer would show any file and the listing module list any folder. Only
# the programs that an Action names have an address, and only its redirect
# passes.
program_refused() {  # program_refused STATUS PATH
  get "$base$2" && status_is "$1" && body_lacks "root:" && body_lacks "Index of" && body_lacks "<textarea"
}
check "viewer asked for directly: it has no address" program_refused 404 '/cgi-modules/velmira.exe?/etc/passwd'
check "listing module asked for directly: refused" program_refused 403 '/cgi-modules/lumivane.exe/etc/'
check "handler module asked for directly: refused" program_refused 403 '/cgi-modules/brannock_txt.exe/welcome.txt?/etc/passwd'
check "handler module without a path: no address" program_refused 404 '/cgi-modules/brannock_txt.exe?/etc/passwd'
# A script's answer whose Location is a path alone is a local redirect, which
# the server serves as a request of its own: into the programs' folder it
# starts no program; to a page of the site it shows that page.
local_redirect() {  # local_redirect NAME LOCATION
  printf 'print "Location: %s\n\n";\n' "$2" >"$site/site/cgi/$1.pl"
  [ "$(id -u)" -eq 0 ] && chown www-data "$site/site/cgi/$1.pl"
  get "$base/cgi/$1.pl"
}
no_line_of_passwd() { ! tr -d '\r' <"$site/b" | grep -qxFf /etc/passwd; }
redirect_into_programs_refused() {
  local_redirect "$1" "$2" && ! status_is 200 && no_line_of_passwd && body_lacks "Index of" && body_lacks "<textarea"
}
check "a script's local redirect to the viewer: no line of /etc/passwd" \
  redirect_into_programs_refused to-viewer '/cgi-modules/velmira.exe?/etc/passwd'
check "a script's local redirect to the listing module: refused" \
  redirect_into_programs_refused to-listing '/cgi-modules/lumivane.exe/etc/'
check "a script's local redirect to the handler module: refused" \
  redirect_into_programs_refused to-handler '/cgi-modules/brannock_txt.exe/welcome.txt?/etc/passwd'
redirect_to_page() { local_redirect to-page /welcome.txt && status_is 200 && body_has "Welcome." && body_has "<textarea"; }
check "a script's local redirect to /welcome.txt shows that page" redirect_to_page
# The server checked "\..\outside\" as one name inside the site; the modules
# read it so too.
backslash_stays_inside() {
  get "$base$1" && status_is 404 && body_has "Document not found" && body_lacks "<textarea" && body_lacks "secret script"
}
check "a backslash path to a file outside the site: 404" backslash_stays_inside '/%5C..%5Coutside%5Csecret.txt'
check "a backslash path to a script outside the site: 404" backslash_stays_inside '/cgi/%5C..%5C..%5Coutside%5Cx.pl'
no_admin_address() { get "$base/\$$1?/etc/passwd" && status_is 404 && body_lacks "root:"; }
check "no administration address for the viewer" no_admin_address velmira

# --- the server's own names, dot-files, TRACE, a header value with a CR

port=${base##*:}
# A page of another name whose address re-resolves to 127.0.0.1 (DNS
# rebinding) posts from the administrator's browser, from this machine, with
# a Host and an Origin of its own name; so does one of this machine's names
# on another port.
foreign_host_refused() {
  local before; before=$(cat "$dat")
  get -H "Host: rebind.attacker.example:$port" -H "Origin: http://rebind.attacker.example:$port" \
    --data-urlencode 'Executable=/usr/bin/id' "$base/\$brannock_txt" && status_is 421 && body_lacks "<h2>Module" &&
    get -H "Host: rebind.attacker.example:$port" "$base/\$lumivane" && status_is 421 && body_lacks "<h2>Module" &&
    get -H "Host: rebind.attacker.example:$port" "$base/docs/" && status_is 421 && body_lacks "Index of" &&
    get -H "Host: 127.0.0.1:1" -H "Origin: http://127.0.0.1:1" --data "Timeout=1" "$base/\$tessalin" &&
    status_is 421 && [ "$before" = "$(cat "$dat")" ] &&
    get "$base/welcome.txt" && status_is 200 && body_has "<textarea" && body_lacks "uid="
}
check "a foreign Host is refused (421) and changes nothing" foreign_host_refused
own_names_served() {
  local host
  for host in "localhost:$port" "[::1]:$port"; do
    get -H "Host: $host" "$base/\$lumivane" && status_is 200 && body_has "<h2>Module lumivane</h2>" || return 1
  done
}
check "the server's own names are served: localhost, [::1]" own_names_served

dot_file_refused() {
  printf 'admin:$apr1$dot-file-secret\n' >"$site/site/docs/.htpasswd"
  [ "$(id -u)" -eq 0 ] && chown www-data "$site/site/docs/.htpasswd"
  get "$base/docs/.htpasswd" && status_is 403 && body_lacks "dot-file-secret" &&
    get "$base/docs/%2Ehtpasswd" && status_is 403 && body_lacks "dot-file-secret"
}
check "a .ht file is not served" dot_file_refused
trace_refused() {
  get -X TRACE -H "X-Secret: trace-secret" "$base/" && status_is 405 && body_lacks "trace-secret" &&
    get -X TRACE -H "X-Secret: trace-secret" "$base/docs/readme.txt" && status_is 405 && body_lacks "trace-secret"
}
check "TRACE is refused without an echo" trace_refused

# A script that strips only LF from the value it echoes in a header line.
cat >"$site/site/cgi/echo.pl" <<'PL'
my ($v) = ($ENV{QUERY_STRING} // '') =~ /v=([^&]*)/;
$v =~ s/%([0-9A-Fa-f]{2})/chr hex $1/ge;
$v =~ s/\n//g;
print "Content-Type: text/plain\r\nX-Echo: $v\r\n\r\necho";
PL
header_cr_starts_no_header() {
  get "$base/cgi/echo.pl?v=plain" && status_is 200 && header_has "X-Echo: plain" &&
    get "$base/cgi/echo.pl?v=a%0DSet-Cookie:%20session=attacker" && status_is 200 && ! header_has "Set-Cookie" &&
    ! header_has "X-Echo" && body_has echo
}
check "a CR in a script's header value sets no cookie" header_cr_starts_no_header
# Apache answers 500 for a whole answer whose header value holds a control
# character; the module drops that line alone.
header_control_dropped() {
  get "$base/cgi/echo.pl?v=a%01b" && status_is 200 && ! header_has "X-Echo" && body_has echo &&
    get "$base/cgi/echo.pl?v=a%09b" && status_is 200 && header_has "X-Echo: a.b"
}
check "a control character in a script's header value drops that line" header_control_dropped
# A code that no final answer has would leave the client waiting (1xx) or be
# cut to three digits.
cat >"$site/site/cgi/odd_status.pl" <<'PL'
print "Status: 1234\r\nContent-Type: text/plain\r\n\r\nodd";
PL
odd_status_is_500() {
  get -m 20 "$base/cgi/odd_status.pl" && status_is 500 && body_has "Internal Server Error" && body_lacks odd
}
check "a script's status of four digits gives 500 with the error page" odd_status_is_500

# curl reaches 127.0.0.1 from another loopback address.
admin_from_elsewhere() {
  local before; before=$(cat "$dat")
  get --interface 127.0.0.2 "$base/\$ostrevin" && status_is 403 && body_lacks "<h2>Module" &&
    post "$base/\$tessalin" --interface 127.0.0.2 --data "Timeout=1" && status_is 403 &&
    [ "$before" = "$(cat "$dat")" ]
}
check "administration refused to another client address; its post changes nothing" admin_from_elsewhere

# --- the server's handler mappings read from modules.dat

cp -p "$dat" "$site/modules.dat.saved"
# Written as keys of the listing module's section, the lines "[brannock_zz="
# "Extensions=pl;txt;html" "Enabled=1" are entries, not a handler module.
bracket_key_is_no_section() {
  post "$base/\$lumivane" --data "%5Bbrannock_zz=&Extensions=pl%3Btxt%3Bhtml&Enabled=1" && status_is 200 &&
    grep -q '^\[brannock_zz=' "$dat" && reload &&
    get "$base/cgi/hello.pl" && status_is 200 && body_has "Hello from Perl" &&
    get "$base/welcome.txt" && status_is 200 && body_has "<textarea" &&
    get "$base/home/index.html" && status_is 200 && body_has "<h1>Home</h1>"
}
check "a key \"[brannock_zz\" read as an entry: .pl, .txt, .html still served after reload" bracket_key_is_no_section
# A blank in an extension or a section name would put more words on the
# configuration lines; the md extension in the same reload shows it ran.
unsafe_names_map_nothing() {
  post "$base/\$brannock_txt" --data "Extensions=txt%3Bmd%3Bx%20.html" && status_is 200 &&
    post "$base/\$ostrevin" --data "delete=0&mname=q%20.html&mdesc=x&mext=data&mhandler=$mods/velmira.exe&menabled=1" &&
    grep -q '^\[brannock_q \.html\]' "$dat" && reload &&
    get "$base/docs/note.md" && status_is 200 && body_has "<textarea" &&
    get "$base/home/index.html" && status_is 200 && body_lacks "<textarea" &&
    get "$base/docs/plain.data" && status_is 200 && body_has "plain data" && body_lacks "<textarea"
}
check "an extension or a section name with a blank maps nothing" unsafe_names_map_nothing
cp -p "$site/modules.dat.saved" "$dat"
rm -f "$mods/brannock_q .html.exe"
reload || echo "reload after the mapping checks failed"

# --- hard file names

crawl_reaches_every_file() {
  local out=$site/crawl i missing=()
  wget -q -r -np -nH -e robots=off --restrict-file-names=nocontrol -P "$out" "$base/names/"
  local rc=$?
  for i in "${!hard_names[@]}"; do
    grep -rqaE "hard-name-token-$i([^0-9]|\$)" "$out" 2>/dev/null || missing+=("${hard_names[$i]}")
  done
  [ ${#missing[@]} -eq 0 ] || printf '     not reached: %q\n' "${missing[@]}"
  [ $rc -eq 0 ] || echo "     wget: exit status $rc (a link answered an error)"
  [ ${#missing[@]} -eq 0 ] && [ $rc -eq 0 ]
}
check "a crawl of a folder of hard names reaches every file (${#hard_names[@]})" crawl_reaches_every_file

# --- parent links of folders whose names hold ":" or "\"

mkdir -p "$site/site/seps/a:b" "$site/site/seps/c\\d" "$site/site/seps/x:y/inner"
# Follows the path (as a link or a client writes it, through the server's
# redirect to the folder's URL), then the listing's parent link, which must
# be the expected one and answer with a listing.
parent_link_leads_up() {  # parent_link_leads_up PATH EXPECTED_LINK [CURL_OPTION...]
  local path=$1 expected=$2 link; shift 2
  get -L "$@" "$base$path" && status_is 200 && body_has "<h3>Index of " &&
    link=$(grep -o '<a href="[^"]*">\[Parent Directory\]' "$site/b" | sed 's/^<a href="//; s/">.*//') &&
    { [ "$link" = "$expected" ] || { echo "     parent link of $path: $link"; false; }; } &&
    get -L "$base$link" && status_is 200 && body_has "<h3>Index of $expected"
}
check "parent link of a folder named a:b" parent_link_leads_up '/seps/a%3Ab' /seps
check "parent link of a folder named c\\d" parent_link_leads_up '/seps/c%5Cd' /seps
check "parent link of a folder named c\\d, asked for with the backslash" \
  parent_link_leads_up '/seps/c\d/' /seps --path-as-is
check "parent link of a folder named x:y" parent_link_leads_up '/seps/x%3Ay' /seps
check "parent link of x:y/inner" parent_link_leads_up '/seps/x%3Ay/inner' '/seps/x:y'

(cd "$here" && node browser.mjs "$base" "$site" "$artefacts" "$root/scripts/demo")
check "browser checks" test $? -eq 0

echo "e2e: $passed passed, $failed failed"
[ $failed -eq 0 ]
