# Shared by tools/run and tools/test: package installation and the build.
# shellcheck shell=bash

LUMENTRAC_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LUMENTRAC_BUILD=${LUMENTRAC_BUILD:-$LUMENTRAC_SRC/build}

die() { echo "lumentrac: $*" >&2; exit 1; }

# Installs every package of tools/debian-packages.txt that is not installed yet.
install_packages() {
    local wanted missing=()
    wanted=$(grep -v '^[[:space:]]*#' "$LUMENTRAC_SRC/tools/debian-packages.txt" | awk 'NF { print $1 }')
    for pkg in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || die "these packages are missing and neither root nor sudo is available: ${missing[*]}"
        sudo=(sudo)
    fi
    echo "lumentrac: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq || die "apt-get update failed"
    if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        local bad=()
        for pkg in "${missing[@]}"; do
            apt-cache show "$pkg" >/dev/null 2>&1 || bad+=("$pkg")
        done
        if [ ${#bad[@]} -gt 0 ]; then
            die "cannot install: these packages are not available from the configured Debian sources: ${bad[*]}"
        fi
        die "cannot install the packages ${missing[*]} (see apt-get's messages above)"
    fi
}

# Configures and builds the whole tree, tests and benchmarks included.
build_tree() {
    cmake -S "$LUMENTRAC_SRC" -B "$LUMENTRAC_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
        || die "cmake configuration failed"
    cmake --build "$LUMENTRAC_BUILD" -j"$(nproc)" || die "build failed"
}
