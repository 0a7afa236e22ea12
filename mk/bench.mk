# SPDX-License-Identifier: MIT
# make bench: the speed and memory figures of docs/performance.md, ending
# with the table of targets. Pictures: a fresh asset kit, and two large
# real-world pictures made by ImageMagick (kept between runs).
# BENCH_ARGS passes options on, e.g. BENCH_ARGS=--no-hosts (micro benchmarks
# only) or BENCH_ARGS=--benchmark_filter=gif.
BENCH_DATA  = $(BUILD)/bench-data
BENCH_ARGS ?=

.PHONY: bench
bench: build
	@rm -rf $(BENCH_DATA)/kit && mkdir -p $(BENCH_DATA)/kit $(BENCH_DATA)/extra
	@$(BUILD)/vzdemo-assets $(BENCH_DATA)/kit >/dev/null
	@if command -v convert >/dev/null 2>&1; then \
	  [ -s $(BENCH_DATA)/extra/logo.gif ] || \
	    convert logo: -colors 256 GIF87:$(BENCH_DATA)/extra/logo.gif; \
	  [ -s $(BENCH_DATA)/extra/plasma.gif ] || \
	    convert -seed 7 -size 1024x768 plasma:fractal -colors 256 GIF87:$(BENCH_DATA)/extra/plasma.gif; \
	else \
	  echo "bench: no ImageMagick (convert): the real-world pictures are left out"; \
	fi
	@$(BUILD)/vzdemo-bench --kit=$(BENCH_DATA)/kit --extra=$(BENCH_DATA)/extra \
	  --benchmark_color=false $(BENCH_ARGS)
