#!/usr/bin/env bash
# Draws the point pictures of the sample picture library: the inner side of a right forearm,
# elbow at the top, wrist and palm at the bottom, with one point marked in red and labelled
# with its name. Needs ImageMagick; the JPEGs are committed, so the build does not run this.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)

skin='#f0c8a4'
line='#8a5a3c'
# The arm stands right of the middle, leaving the left for the labels.
shift='translate 30,0'
arm=(
  -fill "$skin" -stroke "$line" -strokewidth 1.5
  -draw "$shift path 'M 44,0 C 42,30 48,60 52,86 L 86,86 C 92,60 98,30 100,0 Z'"
  -draw "$shift path 'M 50,84 C 44,96 44,118 50,141 L 92,141 C 96,118 96,96 88,84 Z'"
  -draw "$shift path 'M 50,100 C 38,104 30,116 32,128 C 34,134 40,132 42,126 C 44,118 48,114 52,112 Z'"
  -stroke "$line" -strokewidth 1 -fill none
  -draw "$shift path 'M 54,90 C 64,93 76,93 86,90'"
  -draw "$shift path 'M 55,95 C 64,97 76,97 85,95'"
  -draw "$shift path 'M 70,10 C 69,40 70,64 70,84'"
)

# draw NAME X Y LABEL_Y: the forearm with the point at X,Y, its label at the left edge and a
# leader line from the label's end to the point.
draw() {
  local name=$1 x=$2 y=$3 ly=$4
  local width
  width=$(convert -font DejaVu-Sans-Bold -pointsize 9 label:"$name" -format '%w' info:)
  convert -size 137x141 xc:white "${arm[@]}" \
    -stroke '#b00000' -strokewidth 1 -fill '#e00000' -draw "circle $x,$y $x,$((y + 4))" \
    -stroke '#202020' -strokewidth 1 -draw "line $((width + 4)),$((ly - 3)) $((x - 5)),$y" \
    -stroke none -fill '#c00000' -font DejaVu-Sans-Bold -pointsize 9 \
    -draw "text 2,$ly '$name'" \
    -interlace JPEG -quality 92 -sampling-factor 1x1 "$out/$name.jpg"
}

draw point_bane 102 22 14
draw point_bane2 96 50 44
draw point_bane3 110 76 70
draw PL1_r 88 92 104
draw point_bane5 104 120 134
identify "$out"/*.jpg
