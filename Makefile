# A thin front to the CMake presets. PRESET=asan or PRESET=tsan builds with sanitizers.
PRESET ?= release
FUZZ_SECONDS ?= 60
BUILD := $(if $(filter release,$(PRESET)),build,build/$(PRESET))
SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.c' '*.cpp' '*.h')

.PHONY: all test demo bench fuzz format check-format tidy packages programs clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD)

# ONLY=<regular expression> picks tests by name.
test: $(BUILD)/build.ninja programs
	cmake --build $(BUILD) --target tests
	@echo "Programs in the units: $$(cat build/programs/versions)"
	ctest --test-dir $(BUILD) --parallel $$(nproc) --output-on-failure --no-tests=error $(if $(ONLY),-R '$(ONLY)')

demo: $(BUILD)/build.ninja programs
	cmake --build $(BUILD) --target demo
	@$(BUILD)/bin/in-unit $(BUILD)/bin/demo_report $(abspath $(BUILD))/bin/set_up_unit

bench: $(BUILD)/build.ninja programs
	cmake --build $(BUILD) --target bench
	@$(BUILD)/bin/in-unit --disk $(abspath $(BUILD))/disk $(BUILD)/bin/bench

fuzz: programs
	cmake --preset fuzz
	cmake --build build/fuzz --target fuzzers
	@tools/run-fuzzers build/fuzz $(FUZZ_SECONDS)

format: packages
	@clang-format -i $(SOURCES)

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

tidy: $(BUILD)/build.ninja
	@git ls-files '*.cpp' ':!tests' ':!bench' ':!fuzz' ':!examples' | \
	    xargs -P $$(nproc) -n 1 clang-tidy -p $(BUILD) --quiet --extra-arg=-Wno-unknown-warning-option

packages:
	@tools/install-packages

programs: packages
	@tools/unpack-programs build/programs

$(BUILD)/build.ninja: | packages
	cmake --preset $(PRESET)

clean:
	rm -rf build
