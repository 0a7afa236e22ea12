# SPDX-License-Identifier: MIT
# vzdemo: `make play` builds and plays the show; `make test` runs every test.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
SHOWDIR  = $(BUILD)/show

PROGRAMS = vzdemo vzdemo-render vzdemo-assets vzdemo-gif
LOGS     = $(BUILD)/logs
STAGE    = sh scripts/stage.sh
# cmake runs as a program of its own: this make's jobs, flags and directory
# lines are not handed down (no forced -j, no Entering/Leaving lines).
OWN_ENV  = env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL
CMAKE    = $(OWN_ENV) cmake

.PHONY: all setup setup-play configure build programs test play assets install clean

all: build

# Everything: the programs, the tools, the tests and the benchmarks.
setup:
	@sh scripts/setup.sh test

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVZDEMO_TESTS=ON -DVZDEMO_BENCH=ON >/dev/null

build: configure
	@$(CMAKE) --build $(BUILD) -j $(JOBS)

# A skipped test is named with its reason at the end.
test: build
	@status=0; (cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	  sh scripts/test-skips.sh $(BUILD); exit $$status

# Only what playing needs, a line per stage (a failing stage shows all it said).
setup-play:
	@$(STAGE) "checking the Debian packages" $(LOGS)/setup.log sh scripts/setup.sh play

programs: setup-play
	@$(STAGE) "configuring $(BUILD)" $(LOGS)/configure.log \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVZDEMO_TESTS=OFF -DVZDEMO_BENCH=OFF
	@$(STAGE) "building $(PROGRAMS)" $(LOGS)/build.log \
	  $(CMAKE) --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Written every time (well under a second): a kit from an earlier build is
# brought up to date, files of your own in $(SHOWDIR) are kept.
assets: programs
	@mkdir -p $(SHOWDIR)
	@$(STAGE) "writing the asset kit into $(SHOWDIR)" $(LOGS)/assets.log $(BUILD)/vzdemo-assets $(SHOWDIR)

play: assets
	@sh scripts/play.sh $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

# Further targets (fuzzing, sanitizers, benchmarks) live in mk/.
-include mk/*.mk
