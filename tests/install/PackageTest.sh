#!/usr/bin/env bash
# The Debian package of this build tree, unpacked into a scratch root (dpkg -x) as a user's
# machine would hold it: its dependencies name the shared libraries the programs link, the
# desktop files validate (the metainfo pedantically, with this version among its releases), the
# description and the desktop texts name every format, both programs print their version
# without a display, and the installed tarvo-batch, run from a folder without the program's
# files, converts the sample with the files it finds under share/tarvo: the same bytes as the
# build's own tarvo-batch.
#
#   PackageTest.sh BUILD_DIR SAMPLE_DIR
set -euo pipefail

build=$1
sample=$2
scratch=$build/test-tmp/package
rm -rf "$scratch"
mkdir -p "$scratch"
# The programs run in a home of this test, never the user's.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share \
       XDG_CACHE_HOME=$scratch/home/.cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
debs=("$scratch"/cpack/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "no package made"; cat "$scratch/cpack.log"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 lib3ds; do
    grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library"; exit 1; }
done

root=$scratch/root
dpkg -x "$deb" "$root"
for file in usr/bin/tarvo-batch usr/share/tarvo/Data/Data01 usr/share/tarvo/Help/index.html \
            usr/share/man/man1/tarvo-batch.1; do
    [ -f "$root/$file" ] || { echo "$file is not in the package"; exit 1; }
done
[ "$("$root/usr/bin/tarvo-batch" --version)" = "$("$build/run/tarvo-batch" --version)" ]

if [ -x "$root/usr/bin/tarvo" ]; then
    grep -q "Qt6Widgets\|libqt6widgets6" <<<"$depends" ||
        { echo "the package does not depend on Qt 6 Widgets"; exit 1; }
    env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tarvo" --version | grep -q '^tarvo '
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$root/usr/share/applications/tarvo.desktop"
    fi
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
    fi
    # The latest release the metainfo lists is this build's version.
    version=$("$build/run/tarvo-batch" --version | cut -d' ' -f2)
    grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
        { echo "the metainfo has no release $version"; exit 1; }
fi

# The package's description is plain text lines (no list separators), and the description,
# the desktop entry and the metainfo each name every format.
description=$(dpkg-deb -f "$deb" Description)
echo "Description: $description"
if grep -q '^ *;' <<<"$description"; then echo "a description line starts with ;"; exit 1; fi
texts=("$description")
if [ -x "$root/usr/bin/tarvo" ]; then
    texts+=("$(grep '^Comment=' "$root/usr/share/applications/tarvo.desktop")")
    texts+=("$(cat "$root"/usr/share/metainfo/*.metainfo.xml)")
fi
for text in "${texts[@]}"; do
    for format in "3D Studio MAX" glTF PC2 MDD; do
        grep -q "$format" <<<"$text" || { echo "no word of $format in: $text"; exit 1; }
    done
done

# The same conversion by the installed program and by the build's, each in a folder of its own
# with its own copy of the sample (the frames' vertex data files are written beside them).
convert() { # program folder
    mkdir -p "$2/in" "$2/out"
    cp "$sample"/walk.mtl "$sample"/walk_0.obj "$sample"/walk_1.obj "$sample"/walk_2.obj \
       "$sample"/walk_3.obj "$2/in/"
    (cd "$2" && "$1" convert in/walk_0.obj in/walk_1.obj in/walk_2.obj in/walk_3.obj \
        -o out/walk.ms --every 2 >/dev/null)
}
convert "$root/usr/bin/tarvo-batch" "$scratch/installed"
convert "$build/run/tarvo-batch" "$scratch/built"
[ -s "$scratch/installed/out/walk.ms" ] || { echo "no script written"; exit 1; }
diff -r "$scratch/installed/out" "$scratch/built/out"
echo "package test: passed"
