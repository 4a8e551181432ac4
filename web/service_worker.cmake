# Writes the service worker into the page's folder, its cache named after a digest of the
# files it keeps: OUTPUT is the folder, TEMPLATE the service worker with @KIEMURA_WEB_VERSION@.
set(digest_input "")
foreach(file index.html style.css page.js kiemura.js kiemura.wasm manifest.webmanifest)
  file(SHA256 ${OUTPUT}/${file} file_digest)
  string(APPEND digest_input ${file_digest})
endforeach()
string(SHA256 digest "${digest_input}")
string(SUBSTRING ${digest} 0 16 KIEMURA_WEB_VERSION)
configure_file(${TEMPLATE} ${OUTPUT}/sw.js @ONLY)
