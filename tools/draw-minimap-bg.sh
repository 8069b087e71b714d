#!/bin/sh
# Draws the minimap background, an arena plan of 791 x 392 stretched over the
# 800 x 425 scene, into server/resources/minimap_bg.png. Needs ImageMagick.
set -eu
out="$(dirname "$0")/../server/resources"

# Arena plan: red start zone and base on the left, blue on the right, a
# centre line and circle, and a few cover blocks placed point-symmetrically.
convert -size 791x392 xc:'#1b2330' \
  -fill none -stroke '#3a4a60' -strokewidth 1 \
  -draw "path 'M 49,8 L 49,384 M 98,8 L 98,384 M 148,8 L 148,384 M 197,8 L 197,384 M 247,8 L 247,384 M 296,8 L 296,384 M 346,8 L 346,384 M 445,8 L 445,384 M 494,8 L 494,384 M 544,8 L 544,384 M 593,8 L 593,384 M 643,8 L 643,384 M 692,8 L 692,384 M 742,8 L 742,384'" \
  -draw "path 'M 8,57 L 783,57 M 8,106 L 783,106 M 8,155 L 783,155 M 8,204 L 783,204 M 8,253 L 783,253 M 8,302 L 783,302 M 8,351 L 783,351'" \
  -stroke '#c8d2e0' -strokewidth 3 -draw "rectangle 6,6 785,386" \
  -strokewidth 2 -draw "line 395,6 395,386" -draw "circle 395,196 395,246" \
  -fill '#5a1f24' -stroke '#e04848' -draw "rectangle 6,126 96,266" \
  -fill '#e04848' -stroke '#ffd0d0' -draw "rectangle 26,171 66,221" \
  -fill '#1f2f5a' -stroke '#4878e0' -draw "rectangle 695,126 785,266" \
  -fill '#4878e0' -stroke '#d0dcff' -draw "rectangle 725,171 765,221" \
  -fill '#4a5566' -stroke '#8894a6' \
  -draw "rectangle 190,40 230,130" -draw "rectangle 561,262 601,352" \
  -draw "rectangle 280,250 350,280" -draw "rectangle 441,112 511,142" \
  -draw "rectangle 170,300 240,330" -draw "rectangle 551,62 621,92" \
  -depth 8 "$out/minimap_bg.png"

