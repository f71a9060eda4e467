# Writes the page's service worker from its template: the list of the page's
# files, and a cache name made of a hash of all of them, so that every build
# that changes a file gets a cache of its own.
#   cmake -DPAGE_DIR=<page> -DTEMPLATE=<service-worker.js.in> -DFILES=<a;b;...> -P service_worker.cmake
set(hashes "")
set(names "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE_DIR}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND names "'${file}'")
endforeach()
string(SHA256 PAGE_HASH "${hashes}")
string(SUBSTRING ${PAGE_HASH} 0 16 PAGE_HASH)
list(JOIN names ", " PAGE_FILES)
configure_file(${TEMPLATE} ${PAGE_DIR}/service-worker.js @ONLY)
