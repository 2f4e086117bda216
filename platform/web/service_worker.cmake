# Writes the site's service worker: cmake -DSITE=<folder> -DFILES=<a|b|...>
# -DTEMPLATE=<sw.js.in> -P service_worker.cmake writes <folder>/sw.js, which
# keeps the FILES (names relative to the folder) in a cache named for a
# digest of their names and contents: any change to any of them is a new
# version, which browsers install at the next visit.
string(REPLACE "|" ";" files "${FILES}")
set(digests "")
set(cached "'./'")
foreach(file IN LISTS files)
  if(NOT EXISTS "${SITE}/${file}")
    message(FATAL_ERROR "${SITE}/${file} is missing: the service worker would cache a file the site does not have")
  endif()
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND cached ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 LUMIVEX_WEB_VERSION)
set(LUMIVEX_WEB_CACHED "${cached}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
file(TOUCH "${SITE}/sw.js")  # newer than the files, for the build
