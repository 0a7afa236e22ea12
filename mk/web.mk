# The show in a web browser.
#
#   make web          a static site in build/web: index.html, the script, the
#                     wasm and the free asset kit packed beside them
#   make web-serve    serves it on http://127.0.0.1:$(WEB_PORT)/ for a look
#   make web-bench    real-time pacing, size, start-up and memory figures in
#                     headless Chromium, with the targets
#
# scripts/setup-web.sh installs emscripten, chromium and python3-websocket
# and builds the WebAssembly libopenmpt once into build/web-deps.

WEB        = $(BUILD)/web
WEB_OBJ    = $(BUILD)/web-obj
WEB_KIT    = $(BUILD)/web-kit
WEB_OMPT   = $(BUILD)/web-deps/openmpt
WEB_PORT  ?= 8018
WEB_PYTHON = /usr/bin/python3

WEB_SOURCES = $(wildcard driver/*.cpp gfx/*.cpp shots/*.cpp platform/*.cpp host/web/*.cpp) \
              host/ideal/ideal_host.cpp host/common/console.cpp \
              tools/assets/check.cpp tools/assets/asset_table.cpp tools/assets/gif_reader.cpp
WEB_OBJECTS = $(patsubst %.cpp,$(WEB_OBJ)/%.o,$(WEB_SOURCES))
# The page, its service worker and app manifest (offline play, installing), its icons and the
# licences of the code and of the kit; @VERSION@ in the page's files is the project's version.
WEB_PAGE    = $(addprefix $(WEB)/,index.html page.js page.css offline.js sw.js manifest.webmanifest \
                LICENSE.txt CC0-1.0.txt icons/vzdemo.svg)
VZ_VERSION := $(shell sed -n 's/^project.vzdemo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The show's code as the native build compiles it (C++20, exceptions), with
# libopenmpt from build/web-deps. The page's build has no zlib: host/web/compat
# stands in for the CRC routines the ideal machine uses.
WEB_CXXFLAGS = -std=c++20 -O2 -fexceptions -Wall -Wextra -Wno-format-security -DNDEBUG -DVZDEMO_VERSION='"$(VZ_VERSION)"' \
               -I. -Ihost/web/compat -I$(WEB_OMPT)/include
# ASYNCIFY lets the show's waits give the browser its turn (without threads,
# so that any static server will do). Indirect calls stay instrumented: the
# machine is reached through virtual calls.
WEB_LDFLAGS = -O2 -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 \
              -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=268435456 \
              -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web \
              -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_web_retraces,_web_picture,_web_key,_web_mix,_web_check \
              -sEXPORTED_RUNTIME_METHODS=callMain,FS,allocateUTF8 -sMINIFY_HTML=0
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: web web-site web-setup web-serve web-bench web-screenshot

# After the project's own set-up: never two package installs at once.
web-setup: setup
	@sh scripts/setup-web.sh $(BUILD)

# The tests' set-up installs what the web tests need, before they are
# configured.
test: web-setup

web: build
	@$(MAKE) --no-print-directory -j $(JOBS) web-site

# The site alone, from a built tree (the web tests' fixture runs this).
web-site: web-setup
	@$(MAKE) --no-print-directory -j $(JOBS) $(WEB)/vzdemo.js $(WEB_PAGE)

# The free kit packed with the page, written afresh when the kit writer changes.
$(WEB_KIT)/.complete: $(BUILD)/vzdemo-assets
	@rm -rf $(WEB_KIT) && mkdir -p $(WEB_KIT)
	@$(BUILD)/vzdemo-assets $(WEB_KIT) >/dev/null
	@touch $@

$(WEB_OBJ)/%.o: %.cpp | web-setup
	@mkdir -p $(dir $@)
	@$(WEB_ENV) em++ $(WEB_CXXFLAGS) -MMD -MP -c $< -o $@

-include $(WEB_OBJECTS:.o=.d)

$(WEB)/vzdemo.js: $(WEB_OBJECTS) $(WEB_KIT)/.complete
	@mkdir -p $(WEB)
	@echo "web: linking $(WEB)/vzdemo.wasm"
	@$(WEB_ENV) em++ $(WEB_LDFLAGS) $(WEB_OBJECTS) $(WEB_OMPT)/lib/libopenmpt.a \
	  --preload-file $(WEB_KIT)@/show --exclude-file '*/.complete' -o $@

$(WEB)/%: host/web/% CMakeLists.txt
	@mkdir -p $(WEB)
	@sed 's/@VERSION@/$(VZ_VERSION)/g' $< >$@

$(WEB)/LICENSE.txt: LICENSE
	@mkdir -p $(WEB) && cp $< $@
$(WEB)/CC0-1.0.txt: tools/assets/CC0-1.0.txt
	@mkdir -p $(WEB) && cp $< $@
$(WEB)/icons/vzdemo.svg: $(BUILD)/vzdemo-assets
	@$(BUILD)/vzdemo-assets --icon $(WEB)/icons

web-serve: web
	@echo "web: serving $(WEB) on http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C ends)"
	@cd $(WEB) && $(WEB_PYTHON) -m http.server --bind 127.0.0.1 $(WEB_PORT)

web-bench: web
	@$(WEB_PYTHON) bench/web_bench.py $(WEB)

web-screenshot: web
	@$(WEB_PYTHON) tests/web/screenshot.py $(WEB) docs/web.png
