#!/usr/bin/env bash
# Draws the toolbar bitmap (nine 16x15 images side by side) and the program icon.
# Run once after changing a drawing; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")"
args=()
for i in 0 1 2 3 4 5 6 7 8; do
  x=$((i * 16))
  args+=(-fill "rgb(0,$((40 + i * 20)),$((200 - i * 15)))" -draw "rectangle $((x + 3)),3 $((x + 12)),11")
done
convert -size 144x15 xc:"rgb(192,192,192)" "${args[@]}" -type TrueColor BMP3:Toolbar.bmp
convert -size 32x32 xc:"rgb(236,233,216)" -fill "rgb(200,30,30)" -draw "circle 16,16 16,4" \
  -fill white -draw "rectangle 13,8 19,24" \( +clone -resize 16x16 \) KorvelEM4305.ico
