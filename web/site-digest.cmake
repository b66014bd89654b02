# Writes the service worker (SW_IN to SW_OUT) with the digest of the site's files (FILES, a
# list), so that the page's offline copy is renewed whenever one of them changes.
set(all "")
foreach(f IN LISTS FILES)
  file(SHA256 ${f} one)
  string(APPEND all ${one})
endforeach()
string(SHA256 digest "${all}")
string(SUBSTRING ${digest} 0 16 SITE_DIGEST)
configure_file(${SW_IN} ${SW_OUT} @ONLY)
