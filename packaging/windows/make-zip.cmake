# Packs kiemura-VERSION-windows-x86_64.zip: the stripped kiemura.exe, README.txt with the keys
# and the options (the native program's own --help), and the licences of everything in the
# program. Run by the cross build with cmake -P; the variables come from its command line.
foreach(name EXE STRIP STAGE ZIP SOURCE DEPS_SOURCES HOST_KIEMURA VERSION)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "make-zip.cmake needs -D${name}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/licences)
execute_process(COMMAND ${STRIP} -o ${STAGE}/kiemura.exe ${EXE} COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${HOST_KIEMURA} --help OUTPUT_VARIABLE HELP COMMAND_ERROR_IS_FATAL ANY)
# The licences in the words that every other place uses.
file(READ ${SOURCE}/packaging/licences.txt LICENCES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${STAGE}/README.txt @ONLY
               NEWLINE_STYLE CRLF)

# A text file as Windows' editors want it: CR LF line ends.
function(put_text from to)
  configure_file(${from} ${STAGE}/licences/${to} COPYONLY)
  file(READ ${STAGE}/licences/${to} text)
  file(WRITE ${STAGE}/licences/${to}.lf "${text}")
  configure_file(${STAGE}/licences/${to}.lf ${STAGE}/licences/${to} NEWLINE_STYLE CRLF)
  file(REMOVE ${STAGE}/licences/${to}.lf)
endfunction()

# The sources the libraries were built from, by their folders: NAME-VERSION.
function(source_of package result)
  file(GLOB found LIST_DIRECTORIES true ${DEPS_SOURCES}/${package}-*)
  list(FILTER found EXCLUDE REGEX "\\.(dsc|tar\\..*|gz|xz|bz2)$")
  if(NOT found)
    message(FATAL_ERROR "No source of ${package} in ${DEPS_SOURCES}")
  endif()
  list(GET found 0 folder)
  set(${result} ${folder} PARENT_SCOPE)
endfunction()

put_text(${SOURCE}/LICENSE kiemura.txt)
source_of(libsdl2 sdl2)
source_of(zlib zlib)
source_of(libpng1.6 libpng)
source_of(giflib giflib)
put_text(${sdl2}/LICENSE.txt SDL2.txt)
put_text(${zlib}/LICENSE zlib.txt)
put_text(${libpng}/LICENSE libpng.txt)
put_text(${giflib}/COPYING giflib.txt)

# The console font's glyphs: the statement, the version compiled in, and the GPL's text.
execute_process(COMMAND dpkg-query -W -f=\${Version} console-data
                OUTPUT_VARIABLE console_data_version)
if(NOT console_data_version)
  set(console_data_version "(the one of the build machine)")
endif()
file(WRITE ${STAGE}/licences/console-font.txt.lf "${LICENCES}
The version of console-data whose font kiemura.exe carries: ${console_data_version}
(apt-get source console-data=${console_data_version}; https://sources.debian.org/src/console-data/).
")
configure_file(${STAGE}/licences/console-font.txt.lf ${STAGE}/licences/console-font.txt
               NEWLINE_STYLE CRLF)
file(REMOVE ${STAGE}/licences/console-font.txt.lf)
put_text(/usr/share/common-licenses/GPL-2 GPL-2.txt)

# Where the libraries' sources are.
file(WRITE ${STAGE}/licences/sources.txt.lf "kiemura.exe links these libraries statically, built from Debian's source packages:\n")
file(GLOB descriptions ${DEPS_SOURCES}/*.dsc)
foreach(description ${descriptions})
  get_filename_component(name ${description} NAME_WLE)
  string(REPLACE "_" " " name ${name})
  file(APPEND ${STAGE}/licences/sources.txt.lf "  ${name}\n")
endforeach()
file(APPEND ${STAGE}/licences/sources.txt.lf
"Their sources: https://sources.debian.org/ (source packages libsdl2, zlib, libpng1.6 and
giflib of Debian 12 \"bookworm\"), or apt-get source on a Debian system. Kiemura's own source
is at the project's home.
")
configure_file(${STAGE}/licences/sources.txt.lf ${STAGE}/licences/sources.txt NEWLINE_STYLE CRLF)
file(REMOVE ${STAGE}/licences/sources.txt.lf)

# The same bytes for the same files: every member dated alike.
file(REMOVE ${ZIP})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip "--mtime=2026-01-01 00:00:00"
    kiemura.exe README.txt licences
  WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
