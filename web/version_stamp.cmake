# Writes index.html and the service worker into the page's folder, stamped with the version: a
# digest of every file the worker keeps (index.html and the worker as their sources have them).
# OUTPUT is the folder, SOURCE the folder of index.html and sw.js with @KIEMURA_WEB_VERSION@,
# @KIEMURA_WEB_IMPORTS@ (the import map that has the page's modules asked for by the version),
# @KIEMURA_WEB_PRELOADS@ (the links that fetch them with page.js),
# @KIEMURA_WEB_VERSIONED@ (the kept files asked for by the version) and @KIEMURA_WEB_FILES@
# (the kept files that the page asks for without a version: the manifest and the icons).
file(GLOB modules RELATIVE ${SOURCE} ${SOURCE}/page/*.js)
list(SORT modules)
set(versioned style.css page.js ${modules} kiemura.js kiemura.wasm)
set(kept ${versioned} manifest.webmanifest)
file(GLOB icons RELATIVE ${OUTPUT} ${OUTPUT}/icons/*.png)
list(SORT icons)
list(APPEND kept ${icons})
file(SHA256 ${SOURCE}/index.html digest_input)
file(SHA256 ${SOURCE}/sw.js worker_digest)
string(APPEND digest_input ${worker_digest})
foreach(file ${kept})
  file(SHA256 ${OUTPUT}/${file} file_digest)
  string(APPEND digest_input ${file_digest})
endforeach()
string(SHA256 digest "${digest_input}")
string(SUBSTRING ${digest} 0 16 KIEMURA_WEB_VERSION)

# 'a', 'b', 'c' from a list a;b;c.
function(quoted_list out)
  list(TRANSFORM ARGN PREPEND "'")
  list(TRANSFORM ARGN APPEND "'")
  list(JOIN ARGN ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(unversioned ${kept})
list(REMOVE_ITEM unversioned ${versioned})
quoted_list(KIEMURA_WEB_FILES ${unversioned})
quoted_list(KIEMURA_WEB_VERSIONED ${versioned})
# The modules import each other by their plain names; the map has the browser ask for them by
# the version, as it asks for page.js, and all of them are asked for at once with page.js, not
# one import after another.
set(imports)
set(preloads)
foreach(module ${modules})
  list(APPEND imports "\"./${module}\": \"./${module}?v=${KIEMURA_WEB_VERSION}\"")
  list(APPEND preloads "<link rel=\"modulepreload\" href=\"${module}?v=${KIEMURA_WEB_VERSION}\">")
endforeach()
list(JOIN imports ",\n    " imports)
set(KIEMURA_WEB_IMPORTS "{\"imports\": {\n    ${imports}\n  }}")
list(JOIN preloads "\n  " KIEMURA_WEB_PRELOADS)
configure_file(${SOURCE}/index.html ${OUTPUT}/index.html @ONLY)
configure_file(${SOURCE}/sw.js ${OUTPUT}/sw.js @ONLY)
