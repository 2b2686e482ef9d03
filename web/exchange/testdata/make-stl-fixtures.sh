#!/bin/sh
# Writes the binary STL fixtures of the import tests with admesh, an independent writer: a
# tetrahedron of four triangles with two bytes after the last triangle (as exporters leave that
# pad the file or end it with a line break), once more with a header that begins with "solid"
# (as exporters write the solid's name there). Run from this folder.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/tet.stl" <<'STL'
solid tet
facet normal 0 0 -1
outer loop
vertex 0 0 0
vertex 0 10 0
vertex 10 0 0
endloop
endfacet
facet normal 0 -1 0
outer loop
vertex 0 0 0
vertex 10 0 0
vertex 0 0 10
endloop
endfacet
facet normal -1 0 0
outer loop
vertex 0 0 0
vertex 0 0 10
vertex 0 10 0
endloop
endfacet
facet normal 1 1 1
outer loop
vertex 10 0 0
vertex 0 10 0
vertex 0 0 10
endloop
endfacet
endsolid tet
STL
admesh -c -b "$tmp/bin.stl" "$tmp/tet.stl" >/dev/null
cp "$tmp/bin.stl" admesh-tet-trailing.stl
printf '\r\n' >>admesh-tet-trailing.stl
cp admesh-tet-trailing.stl admesh-tet-solid-header.stl
printf 'solid tet' | dd of=admesh-tet-solid-header.stl bs=1 seek=0 conv=notrunc 2>/dev/null
