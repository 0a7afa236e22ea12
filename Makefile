# vzdemo: `make play` builds and plays the show; `make test` runs every test.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
SHOWDIR  = $(BUILD)/show

.PHONY: all setup configure build test play assets install clean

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

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

# Further targets (fuzzing, sanitizers, benchmarks) live in mk/.
-include mk/*.mk
