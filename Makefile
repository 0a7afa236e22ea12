# vzdemo: `make play` builds and plays the show; `make test` runs every test.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
SHOWDIR  = $(BUILD)/show

.PHONY: all setup configure build test play assets bench fuzz install clean

all: build

setup:
	@sh scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

assets: build
	@if [ ! -f $(SHOWDIR)/.complete ]; then \
	  mkdir -p $(SHOWDIR) && $(BUILD)/vzdemo-assets $(SHOWDIR) && touch $(SHOWDIR)/.complete; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

play: assets
	@sh scripts/play.sh $(BUILD)

bench: build
	@$(BUILD)/vzdemo-bench

clean:
	rm -rf $(BUILD)
