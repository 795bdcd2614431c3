#!/usr/bin/env bash
# Draws the form's initial picture (a hand, fingers down, point GL1 marked in red with a
# small dimension mark). Needs ImageMagick; the output is committed, so the build does not run
# this. The icon is a drawing of its own, src/resources/velm-testbench.svg.
set -euo pipefail
out=$(cd "$(dirname "$0")/../src/resources" && pwd)

skin='#f0c8a4'
line='#8a5a3c'
hand=(
  -fill "$skin" -stroke "$line" -strokewidth 1.5
  -draw "roundrectangle 30,4 108,72 14,14"
  -draw "roundrectangle 31,56 47,126 8,8"
  -draw "roundrectangle 50,58 66,136 8,8"
  -draw "roundrectangle 69,58 85,132 8,8"
  -draw "roundrectangle 88,56 103,116 7,7"
  -draw "path 'M 108,24 C 124,34 130,52 124,74 L 116,90 C 110,96 104,92 106,84 L 110,66 C 108,56 104,48 104,40 Z'"
  -stroke "$line" -strokewidth 1 -fill none
  -draw "line 39,100 39,104" -draw "line 58,104 58,108" -draw "line 77,102 77,106"
)
mark=(
  -stroke '#b00000' -strokewidth 1 -fill '#e00000' -draw "circle 58,92 58,96"
  -stroke '#202020' -strokewidth 1
  -draw "line 66,86 66,98" -draw "line 64,86 68,86" -draw "line 64,98 68,98"
  -stroke none -fill '#c00000' -font DejaVu-Sans-Bold -pointsize 11 -draw "text 4,100 'GL1'"
)
convert -size 137x141 xc:white "${hand[@]}" "${mark[@]}" \
  -interlace JPEG -quality 95 -sampling-factor 1x1 "$out/initial_picture.jpg"
identify "$out/initial_picture.jpg"
