# SPDX-License-Identifier: MIT
# The web page, built with emscripten's toolchain: `make web` configures it
# (emcmake cmake -S . -B build/web-build) with
#   VZDEMO_WEB_DEPS    the WebAssembly libopenmpt scripts/setup-web.sh built
#   VZDEMO_KIT_WRITER  a native vzdemo-assets, which writes the kit packed
#                      with the page
#   VZDEMO_WEB_KIT     where that kit goes (the web tests compare with it)
#   VZDEMO_WEB_SITE    the site: index.html, the script, the wasm, the kit
set(VZDEMO_WEB_DEPS "" CACHE PATH "The WebAssembly libopenmpt (scripts/setup-web.sh BUILD: BUILD/web-deps)")
set(VZDEMO_KIT_WRITER "" CACHE FILEPATH "A native vzdemo-assets")
set(VZDEMO_WEB_KIT ${CMAKE_BINARY_DIR}/kit CACHE PATH "The asset kit packed with the page")
set(VZDEMO_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "The site")

set(VZ_WEB_OPENMPT ${VZDEMO_WEB_DEPS}/openmpt)
if(NOT EXISTS ${VZ_WEB_OPENMPT}/lib/libopenmpt.a)
  message(FATAL_ERROR "no WebAssembly libopenmpt in VZDEMO_WEB_DEPS (${VZDEMO_WEB_DEPS}): "
                      "sh scripts/setup-web.sh BUILD builds it into BUILD/web-deps")
endif()
if(NOT EXISTS "${VZDEMO_KIT_WRITER}")
  message(FATAL_ERROR "VZDEMO_KIT_WRITER (${VZDEMO_KIT_WRITER}) is not a native vzdemo-assets")
endif()

add_library(vzopenmpt INTERFACE)
target_include_directories(vzopenmpt INTERFACE ${VZ_WEB_OPENMPT}/include)
target_link_libraries(vzopenmpt INTERFACE ${VZ_WEB_OPENMPT}/lib/libopenmpt.a)

# The show's code as the native build compiles it (C++20, exceptions, the
# same warnings), at -O2.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
add_compile_options(-fexceptions -Wno-format-security)
add_link_options(-fexceptions)
# Debian's emscripten finds its JavaScript tools through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# vz_web_page(target): vzdemo.js, vzdemo.wasm and vzdemo.data (the kit) with
# index.html, page.js, page.css, the offline and install files, the icons and
# the licences in VZDEMO_WEB_SITE.
function(vz_web_page target)
  set(stamp ${CMAKE_BINARY_DIR}/kit.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VZDEMO_WEB_KIT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VZDEMO_WEB_KIT}
    COMMAND sh -c "\"$0\" \"$1\" >/dev/null" ${VZDEMO_KIT_WRITER} ${VZDEMO_WEB_KIT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${VZDEMO_KIT_WRITER}
    COMMENT "web: writing the asset kit into ${VZDEMO_WEB_KIT}"
    VERBATIM)
  add_custom_target(${target}-kit DEPENDS ${stamp})

  # The page, its service worker and web manifest (offline play, installing), with the
  # project's version for @PROJECT_VERSION@; the licences of the code and of the kit; the icons,
  # drawn by the kit writer.
  foreach(f index.html page.js page.css offline.js sw.js manifest.webmanifest)
    configure_file(${CMAKE_SOURCE_DIR}/host/web/${f} ${VZDEMO_WEB_SITE}/${f} @ONLY)
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${VZDEMO_WEB_SITE}/LICENSE.txt COPYONLY)
  configure_file(${CMAKE_SOURCE_DIR}/tools/assets/CC0-1.0.txt ${VZDEMO_WEB_SITE}/CC0-1.0.txt COPYONLY)
  set(icons ${VZDEMO_WEB_SITE}/icons/vzdemo.svg)
  foreach(n 48 64 128 256)
    list(APPEND icons ${VZDEMO_WEB_SITE}/icons/vzdemo-${n}.png)
  endforeach()
  add_custom_command(OUTPUT ${icons}
    COMMAND ${VZDEMO_KIT_WRITER} --icon ${VZDEMO_WEB_SITE}/icons
    DEPENDS ${VZDEMO_KIT_WRITER}
    COMMENT "web: drawing the icons"
    VERBATIM)
  add_custom_target(${target}-files ALL DEPENDS ${icons})

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/web/*.cpp)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE vzidealmachine vzcheck vzhostbase)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vzdemo SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${VZDEMO_WEB_SITE} LINK_DEPENDS ${stamp})
  add_dependencies(${target} ${target}-kit)
  # ASYNCIFY lets the show's waits give the browser its turn (without
  # threads, so that any static server will do). Indirect calls stay
  # instrumented: the machine is reached through virtual calls.
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=268435456
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_web_retraces,_web_picture,_web_picture_palette,_web_key,_web_jump,_web_jump_to,_web_chapter_list,_web_pause,_web_step,_web_mix,_web_check,_web_memory
    -sEXPORTED_RUNTIME_METHODS=callMain,FS,allocateUTF8,UTF8ToString -sMINIFY_HTML=0
    "SHELL:--preload-file ${VZDEMO_WEB_KIT}@/show")
endfunction()
