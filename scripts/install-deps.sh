#!/usr/bin/env bash
# Installs every Debian package Tarvo needs to build, test and run, and the de_DE.UTF-8 locale
# the number tests switch to. Idempotent: when everything is already present it touches
# nothing (no apt-get, no network), so repeated runs are fast and work offline.
set -euo pipefail

packages=(
    build-essential cmake ninja-build python3
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins
    libgl-dev libglu1-mesa-dev
    lib3ds-dev libstb-dev libtinygltf-dev libpng-dev libjpeg-dev libmeshoptimizer-dev
    libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev
    libtinyobjloader-dev libassimp-dev
    xvfb xauth libgl1-mesa-dri fonts-dejavu-core fonts-dejavu-extra
    locales
    clang libclang-rt-14-dev clang-format
    help2man desktop-file-utils appstream dpkg-dev
    time strace
    openbox xdotool
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# apt-get, waiting for another installer (a fresh machine often runs one at boot) instead of
# failing: dpkg's lock through apt's own timeout, the package lists' lock by trying again.
apt_get() {
    local tries=0 log
    log=$(mktemp)
    until as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 "$@" 2> >(tee "$log" >&2); do
        tries=$((tries + 1))
        if [ "$tries" -ge 60 ] || ! grep -qE 'Could not get lock|Unable to (acquire|lock)' "$log"; then
            rm -f "$log"
            return 1
        fi
        echo "install-deps: another package installer is running; waiting for it" >&2
        sleep 10
    done
    rm -f "$log"
}

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    apt_get update -q
    # With the recommended packages: the GUI tests need pieces (GL drivers, Qt platform
    # plugins) that the -dev packages only recommend.
    apt_get install -y -q "${missing[@]}"
fi

# The glTF tests check every file they write with the Khronos glTF validator and play some
# with three.js (a web viewer's loader and animation mixer), npm packages kept in a fixed
# folder outside the source tree (tests/export/CMakeLists.txt looks there); the benchmarks
# compare the compact glTF with gltfpack's.
gltf_validator_version=2.0.0-dev.3.10
three_version=0.187.0
gltfpack_version=1.3.0
node_dir=/opt/tarvo-node
if ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: installing nodejs and npm"
    apt_get update -q
    apt_get install -y -q nodejs npm
fi
installed=$(node -p "require('$node_dir/node_modules/gltf-validator/package.json').version" \
    2>/dev/null || true)
installed_three=$(node -p "require('$node_dir/node_modules/three/package.json').version" \
    2>/dev/null || true)
installed_gltfpack=$(node -p "require('$node_dir/node_modules/gltfpack/package.json').version" \
    2>/dev/null || true)
if [ "$installed" != "$gltf_validator_version" ] || [ "$installed_three" != "$three_version" ] ||
    [ "$installed_gltfpack" != "$gltfpack_version" ]; then
    echo "install-deps: installing gltf-validator $gltf_validator_version, three" \
        "$three_version and gltfpack $gltfpack_version into $node_dir"
    as_root mkdir -p "$node_dir"
    # All in one call: a later --no-save install would remove the others as extraneous.
    as_root npm install --prefix "$node_dir" --no-audit --no-fund --no-save \
        "gltf-validator@$gltf_validator_version" "three@$three_version" \
        "gltfpack@$gltfpack_version"
fi

# The locale test needs a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    echo "install-deps: creating the de_DE.UTF-8 locale"
    if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null 2>&1; then
        if ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
            as_root sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
            grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen ||
                echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
        fi
        as_root locale-gen
    else
        as_root localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
    fi
fi
