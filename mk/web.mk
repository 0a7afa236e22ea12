# SPDX-License-Identifier: MIT
# The show in a web browser.
#
#   make web          a static site in build/web: index.html, the script, the
#                     wasm and the free asset kit packed beside them
#   make web-serve    serves it on http://127.0.0.1:$(WEB_PORT)/ for a look
#   make web-bench    real-time pacing, size, start-up and memory figures in
#                     headless Chromium, with the targets
#
# The page is the project's own CMake tree built with emscripten's toolchain
# (emcmake cmake, in build/web-build; cmake/web.cmake): the same sources,
# libraries and version as the native build. Its kit comes from the native
# vzdemo-assets. scripts/setup-web.sh installs emscripten, chromium and
# python3-websocket and builds the WebAssembly libopenmpt once into
# build/web-deps.

WEB        = $(BUILD)/web
WEB_BUILD  = $(BUILD)/web-build
WEB_KIT    = $(BUILD)/web-kit
WEB_PORT  ?= 8018
WEB_PYTHON = /usr/bin/python3
# Debian's emscripten finds its JavaScript tools through NODE_PATH.
WEB_ENV    = NODE_PATH=/usr/share/nodejs
WEB_STAGE  = STAGE_NAME=web $(STAGE)

.PHONY: web web-site web-setup web-native web-serve web-bench web-screenshot

# What building the page needs: the players' packages (for the native kit
# writer) and the web's. After the project's own set-up when both run (make
# test): never two package installs at once.
web-setup: $(if $(filter test,$(MAKECMDGOALS)),setup)
	@sh scripts/setup.sh play
	@sh scripts/setup-web.sh $(BUILD)

# The tests' set-up installs what the web tests need, before they are
# configured.
test: web-setup

# The native kit writer the page's kit comes from, and nothing else of the
# native build: in the tree as it is configured, or in one configured
# without the tests when there is none yet.
web-native: web-setup
	@[ -f $(BUILD)/CMakeCache.txt ] || $(WEB_STAGE) "configuring $(BUILD)" $(LOGS)/configure.log \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVZDEMO_TESTS=OFF -DVZDEMO_BENCH=OFF
	@$(WEB_STAGE) "building vzdemo-assets" $(LOGS)/web-native.log \
	  $(CMAKE) --build $(BUILD) -j $(JOBS) --target vzdemo-assets

# The page from the configured tree: emscripten's build of the same CMakeLists.
define WEB_PAGE
	@$(WEB_STAGE) "configuring $(WEB_BUILD) (emscripten)" $(LOGS)/web-configure.log \
	  $(OWN_ENV) $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	    -DVZDEMO_WEB_DEPS=$(abspath $(BUILD)/web-deps) -DVZDEMO_KIT_WRITER=$(abspath $(BUILD)/vzdemo-assets) \
	    -DVZDEMO_WEB_KIT=$(abspath $(WEB_KIT)) -DVZDEMO_WEB_SITE=$(abspath $(WEB))
	@$(WEB_STAGE) "building the page into $(WEB)" $(LOGS)/web-build.log \
	  $(OWN_ENV) $(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
endef

web: web-native
	$(WEB_PAGE)

# The site alone, from a built tree (the web tests' fixture runs this).
web-site: web-setup
	$(WEB_PAGE)

web-serve: web
	@$(WEB_PYTHON) scripts/serve-web.py $(WEB) $(WEB_PORT)

web-bench: web
	@$(WEB_PYTHON) bench/web_bench.py $(WEB)

web-screenshot: web
	@$(WEB_PYTHON) tests/web/screenshot.py $(WEB) docs/web.png
