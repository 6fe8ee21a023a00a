# Shared by scripts/run, scripts/test and scripts/bench: install what is missing, then point
# ccache at a cache that survives clean clones in other folders.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/install-deps"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quillon-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
jobs=$(nproc)

# What scripts/run starts: the application and the pictures, sounds and samples it reads. CI builds
# the same, so a fault in what a newcomer builds first cannot land unseen.
application_targets=(quillon quillon_resources)

# configure_and_build PRESET [TARGET...]: configure once, then build incrementally with Ninja
# (every target of the preset, or only those named).
configure_and_build() {
    local preset=$1
    shift
    if [[ ! -f "build/$preset/build.ninja" ]]; then
        cmake --preset "$preset" >/dev/null
    fi
    local targets=()
    [[ $# -eq 0 ]] || targets=(--target "$@")
    cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
}
