# Shared settings for the build and test scripts.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$ROOT"
# Debug builds would otherwise hash the build folder and miss across folders and clones.
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
JOBS=${JOBS:-$(nproc)}

configure_and_build() { # folder, then cmake arguments; fails when either step fails
    # Builds the targets named in $targets (space-separated), or everything when it is empty.
    local dir=$1; shift
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null || return 1
    local only=() target
    for target in ${targets:-}; do only+=(--target "$target"); done
    cmake --build "$ROOT/$dir" --parallel "$JOBS" "${only[@]}" || return 1
}
