# The commands of the README: `make run` and `make test`; `make web` and `make serve` for the
# browser version; `make bench` for the figures.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test install clean web serve bench

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kiemura

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The browser version alone, into $(BUILD)/web/.
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kiemura_web
	@echo "The page is in $(BUILD)/web/ (make serve plays it on http://127.0.0.1:8000/)"

serve: web
	python3 -m http.server 8000 --bind 127.0.0.1 --directory $(BUILD)/web

# The figures: Google benchmarks and timed runs under Xvfb, printed as tables; not a test.
bench: build
	bash scripts/benchmarks $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
