# The two entry points of the README, and the pieces behind them.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test deps build install deb release sanitize fuzz fuzz-long soak bench compare clean

run: build
	./scripts/run-demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

deps:
	./scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The programs, data files, manual pages, bash completion and desktop entry under
# $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package in build-deb/, checked by lintian and run; as root also installed with
# apt and removed again.
deb: build
	./scripts/deb.sh $(BUILD)

# The Release build, its unit tests shuffled and repeated.
release: deps
	./scripts/release-tests.sh

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-asan -DWB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build-asan -j $(JOBS)
	@# Leaks are checked where LeakSanitizer can run (it needs ptrace; some containers refuse it).
	cd build-asan && if ASAN_OPTIONS=detect_leaks=1 ./bin/ctlsim --version >/dev/null 2>&1; \
	then leaks=1; else leaks=0; echo "LeakSanitizer cannot run here: leaks not checked" >&2; fi; \
	ASAN_OPTIONS=detect_leaks=$$leaks ctest --output-on-failure -j $(JOBS) -LE e2e

# libFuzzer targets (clang): the committed corpus replayed, then each fuzzed for a short while.
fuzz: deps
	./scripts/fuzz.sh

# Each target fuzzed for FUZZ_SECONDS (default 600), its corpus minimised into tests/fuzz/corpus/.
fuzz-long: deps
	./scripts/fuzz.sh --long

# The soak: SOAK_SECONDS (default 600) of transfers in one process, then SOAK_RUNS (default
# 10000) runs of the shell's commands; each part fails when something grew or went wrong.
soak: deps
	cmake -S . -B build-soak -DWB_SOAK=ON -DWB_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build-soak -j $(JOBS)
	build-soak/bin/soak
	bench/soak/subcommands.sh build-soak

bench: deps
	cmake -S . -B build-bench -DWB_BENCH=ON -DWB_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; $$b; done

# Side by side in tmux with picocom, tio, minicom and nano (installed from Debian when missing).
compare: build
	BUILD=$(BUILD) python3 bench/compare.py

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz build-release build-deb build-soak
