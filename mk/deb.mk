# SPDX-License-Identifier: MIT
# The Debian package.
#
#   make deb     builds $(BUILD)/deb/vzdemo_VERSION_ARCH.deb from a copy of the tree
#                (dpkg-buildpackage -us -uc -b), then lintian checks it
#
# scripts/setup.sh deb installs the packaging tools. The copy keeps the tree clean:
# dpkg-buildpackage writes its build directory into the source and its results beside it.

DEB_DIR  = $(BUILD)/deb
DEB_SRC  = $(DEB_DIR)/vzdemo
DEB_JOBS = $(JOBS)

.PHONY: deb

deb:
	@sh scripts/setup.sh deb
	@rm -rf $(DEB_DIR) && mkdir -p $(DEB_SRC)
	@if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  git ls-files --cached --others --exclude-standard -z | xargs -0 tar -cf - --no-recursion; \
	else \
	  tar -cf - --exclude='./build*' --exclude=./.git --exclude='./obj-*' .; \
	fi | tar -xf - -C $(DEB_SRC)
	@cd $(DEB_SRC) && DEB_BUILD_OPTIONS="parallel=$(DEB_JOBS) $(DEB_BUILD_OPTIONS)" \
	  dpkg-buildpackage -us -uc -b >../build.log 2>&1 || { tail -40 ../build.log; exit 1; }
	@lintian --fail-on error --info $(DEB_DIR)/vzdemo_*.deb
	@echo "deb: $$(ls $(DEB_DIR)/vzdemo_*.deb) (log: $(DEB_DIR)/build.log)"
