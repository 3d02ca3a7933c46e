#!/usr/bin/env bash
# Fills OUT/home with copies of real trees of this machine, placed where a
# scan looks: /usr/lib, /usr/include and /usr/share as toolchains and app
# data, compiler and Python libraries as caches, npm's own cache, the page's
# node_modules in three projects, a git clone of this repository, package
# documentation in Documents and the .deb files of apt's cache in Downloads.
# Whatever the machine lacks is left out. Prints the number of files and
# folders written.
#
#   bench/real_home.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: $0 OUT}
home="$out/home"
rm -rf "$home"
mkdir -p "$home"

copy() {  # source, destination under the home
  [[ -d "$1" ]] || return 0
  mkdir -p "$(dirname "$home/$2")"
  cp -a --reflink=auto "$1" "$home/$2"
}

copy /usr/lib "Library/Developer/Toolchains/usr-lib"
copy /usr/include "Library/Developer/Toolchains/include"
copy /usr/share "Library/Application Support/Shared"
copy /usr/lib/gcc ".gradle/caches/gcc"
copy /usr/lib/python3 ".cache/pip/python3"
copy "$HOME/.npm" ".npm"
copy /usr/share/doc "Documents/doc"
for project in web shop admin; do
  [[ -d ui/node_modules ]] || break
  mkdir -p "$home/Projects/$project"
  cp ui/package.json "$home/Projects/$project/"
  copy ui/node_modules "Projects/$project/node_modules"
done
git clone -q --no-hardlinks "$(git rev-parse --show-toplevel)" "$home/Projects/tolva"
mkdir -p "$home/Downloads" "$home/Desktop"
find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec cp --reflink=auto -t "$home/Downloads" {} +
touch "$home/.complete"
echo "$(find "$home" -type f | wc -l) files, $(find "$home" -type d | wc -l) folders under $home"
