# The two commands of the README, `make run` and `make test`; `make web` and `make serve` for
# the browser version, `make bench` for the figures, the Debian package, and `make windows` and
# `make test-windows` for kiemura.exe.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEB_BUILD ?= $(BUILD)-deb
CHROOT_BUILD ?= build-chroot
WINDOWS_BUILD ?= $(BUILD)/windows

.PHONY: all deps test-deps configure build run test install deb deb-chroot clean web serve bench \
  full-build windows test-windows

all: build

# `make run`: only what building and running the game needs, and only the program. A build
# directory that `make test` configured keeps its tests.
deps:
	@bash scripts/install-deps run

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKIEMURA_TESTS=OFF -DKIEMURA_BENCHMARKS=OFF >/dev/null; \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kiemura

run: build
	./$(BUILD)/kiemura

# `make test`: the tools of the tests and checks too, and everything built.
test-deps:
	@bash scripts/install-deps test

full-build: test-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKIEMURA_TESTS=ON -DKIEMURA_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: full-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The browser version alone, into $(BUILD)/web/ (its compiler comes with the test tools).
web: test-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kiemura_web
	@echo "The page is in $(BUILD)/web/ (make serve plays it on http://127.0.0.1:8000/)"

serve: web
	python3 -m http.server 8000 --bind 127.0.0.1 --directory $(BUILD)/web

# The figures: Google benchmarks and timed runs under Xvfb, printed as tables; not a test.
bench: full-build
	bash scripts/benchmarks $(BUILD)

install: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kiemura kiemura_icons
	cmake --install $(BUILD) --prefix $(PREFIX)

# `make deb`: the Debian source and binary packages, built by dpkg-buildpackage from debian/
# into $(DEB_BUILD)/ (packaging/build-deb); kiemura_VERSION-1_ARCH.deb is copied to the top
# directory.
deb:
	@bash scripts/install-deps deb
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" bash packaging/build-deb . $(DEB_BUILD)
	cp $(DEB_BUILD)/kiemura_*.deb .
	@ls kiemura_*.deb

# `make deb-chroot` (as root): the Debian package built as the archive builds it, in a fresh
# copy of a bare bookworm chroot that the first run makes and keeps in $(CHROOT_BUILD)/, with
# only its Build-Depends installed, then lintian (packaging/build-in-chroot).
deb-chroot:
	@bash scripts/install-deps chroot
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" bash packaging/build-in-chroot . $(CHROOT_BUILD)

# `make windows`: kiemura.exe cross-built with mingw-w64, its libraries from Debian's source
# packages (built once, kept in $(WINDOWS_BUILD)/deps), into
# $(WINDOWS_BUILD)/kiemura-VERSION-windows-x86_64.zip. `make test-windows`: that, and its tests
# run under Wine (not part of `make test`).
windows:
	@bash scripts/install-deps windows
	@JOBS=$(JOBS) bash packaging/windows/build-windows $(WINDOWS_BUILD)

test-windows:
	@bash scripts/install-deps windows
	@JOBS=$(JOBS) bash packaging/windows/build-windows $(WINDOWS_BUILD) --test

clean:
	rm -rf $(BUILD) $(DEB_BUILD) $(CHROOT_BUILD)
