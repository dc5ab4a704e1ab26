# A CGI script writing a header and 64 MB of body in 64 KB blocks, so that
# perl itself stays small and a relay's peak memory is the module's own.
binmode STDOUT;
print "Content-Type: text/plain\r\n\r\n";
my $block = ('0123456789abcde' . "\n") x 4096;
print $block for 1 .. 1024;
