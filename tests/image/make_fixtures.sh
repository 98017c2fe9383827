#!/bin/sh
# Makes the image decoding fixtures with ImageMagick, each beside the RGBA8
# pixels ImageMagick itself decodes from it (<name>.rgba), so the decoders
# are checked against an independent implementation.
#   make_fixtures.sh OUTDIR
set -eu
out="$1"
mkdir -p "$out"
cd "$out"

# Odd sizes catch stride and interlace-pass mistakes; the pattern varies in
# every channel so swapped channels or flipped rows show.
convert -size 37x23 xc:black \
  -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*3+j*5)%11)/10' +channel \
  base_rgb.png
convert base_rgb.png -alpha set -channel A -fx '(i+2*j)%4==0 ? 0 : 0.25+0.75*((i*j)%7)/6' +channel \
  base_rgba.png

make() { # make NAME SOURCE [convert options...] FORMAT:OUTPUT
  name="$1"; src="$2"; shift 2
  convert "$src" "$@"
  file="${*##* }"       # the last argument, without any FORMAT: prefix
  file="${file#*:}"
  # -auto-orient: ImageMagick keeps a TGA's bottom-up row order as metadata
  # unless asked to apply it; a decoder must apply it.
  convert "$file" -auto-orient -depth 8 "rgba:$file.rgba"
  echo "$file" >> list.txt.tmp
}

rm -f list.txt.tmp
make png_rgba8 base_rgba.png PNG32:png_rgba8.png
make png_rgb8 base_rgb.png PNG24:png_rgb8.png
make png_rgba16 base_rgba.png -depth 16 PNG64:png_rgba16.png
make png_rgb16 base_rgb.png -depth 16 PNG48:png_rgb16.png
make png_palette base_rgba.png PNG8:png_palette.png
make png_grey8 base_rgb.png -colorspace Gray -depth 8 -define png:color-type=0 png_grey8.png
make png_grey16 base_rgb.png -colorspace Gray -depth 16 -define png:color-type=0 png_grey16.png
make png_greyalpha base_rgba.png -colorspace Gray -depth 8 -define png:color-type=4 png_greyalpha.png
make png_grey1 base_rgb.png -colorspace Gray -monochrome -define png:bit-depth=1 -define png:color-type=0 png_grey1.png
make png_interlaced base_rgba.png -interlace PNG PNG32:png_interlaced.png
make png_interlaced_palette base_rgb.png -interlace PNG PNG8:png_interlaced_palette.png
make jpeg_444 base_rgb.png -quality 95 -sampling-factor 4:4:4 jpeg_444.jpg
make jpeg_420 base_rgb.png -quality 90 -sampling-factor 4:2:0 jpeg_420.jpg
make jpeg_progressive base_rgb.png -quality 90 -interlace JPEG jpeg_progressive.jpg
make jpeg_grey base_rgb.png -colorspace Gray -quality 95 jpeg_grey.jpg
make bmp_24 base_rgb.png BMP3:bmp_24.bmp
make bmp_8 base_rgb.png -colors 50 -type Palette -compress None BMP3:bmp_8.bmp
make bmp_32 base_rgba.png BMP:bmp_32.bmp
make tga_rle base_rgba.png -compress RLE tga_rle.tga
make tga_raw base_rgb.png -compress None tga_raw.tga
make gif base_rgba.png gif.gif
make ppm_rgb8 base_rgb.png -depth 8 PPM:ppm_rgb8.ppm
make ppm_rgb16 base_rgb.png -depth 16 PPM:ppm_rgb16.ppm
make pgm_grey8 base_rgb.png -colorspace Gray -depth 8 PGM:pgm_grey8.pgm
make pgm_grey16 base_rgb.png -colorspace Gray -depth 16 PGM:pgm_grey16.pgm
printf 'just some text, not an image\n' > notes.txt
mv list.txt.tmp list.txt
