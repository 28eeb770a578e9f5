#!/usr/bin/env bash
# Makes the documents ipptool's conformance files print, which are not packaged: A4 and Letter
# PDF and PostScript, two JPEGs, 4x6 PWG raster samples at 300 dpi, and a 36-page PDF.
# ipptool reads every file a test file names before it skips any test, so the samples of
# resolutions and types the printer does not offer are there as empty files.
#
#   make_ipp_documents.sh DIR
set -euo pipefail
cd "$1"

page() {  # page TEXT WIDTH HEIGHT
  echo "<< /PageSize [$2 $3] >> setpagedevice"
  echo "/Helvetica findfont 24 scalefont setfont 72 $(($3 - 100)) moveto ($1) show"
  echo "0.2 0.4 0.8 setrgbcolor 72 72 moveto 200 0 rlineto 0 200 rlineto -200 0 rlineto closepath fill showpage"
}
page "IPP test page, A4" 595 842 >document-a4.ps
page "IPP test page, Letter" 612 792 >document-letter.ps
gs -q -dSAFER -sDEVICE=pdfwrite -o document-a4.pdf document-a4.ps
gs -q -dSAFER -sDEVICE=pdfwrite -o document-letter.pdf document-letter.ps
for i in $(seq 1 36); do page "Page $i of 36" 595 842; done >document-36.ps
gs -q -dSAFER -sDEVICE=pdfwrite -o document-36.pdf document-36.ps

/usr/bin/convert -size 600x400 gradient:blue-yellow color.jpg
/usr/bin/convert -size 600x400 gradient:black-white -colorspace Gray gray.jpg

for sample in $(grep -o "pwg-raster-samples-[0-9]*dpi/[a-z0-9-]*/[a-zA-Z0-9.-]*\.pwg" \
  /usr/share/cups/ipptool/ipp-everywhere.test | sort -u); do
  mkdir -p "$(dirname "$sample")"
  : >"$sample"
done
# The samples at 300 dpi in the printer's types. type, Ghostscript's cupsColorSpace (3 black,
# 18 sGray, 19 sRGB), bits per colour; name, width and height in points, page.
for kind in "black-1 3 1" "sgray-8 18 8" "srgb-8 19 8"; do
  read -r type space bits <<<"$kind"
  for sample in "color.jpg-4x6 288 432 document-a4.ps" "gray.jpg-4x6 288 432 document-a4.ps" \
    "document-a4 595 842 document-a4.ps" "onepage-a4 595 842 document-a4.ps" \
    "document-letter 612 792 document-letter.ps" "onepage-letter 612 792 document-letter.ps"; do
    read -r name width height source <<<"$sample"
    gs -q -dSAFER -sDEVICE=pwgraster -r300 -dDEVICEWIDTHPOINTS="$width" -dDEVICEHEIGHTPOINTS="$height" \
      -dFIXEDMEDIA -dcupsColorSpace="$space" -dcupsBitsPerColor="$bits" \
      -o "pwg-raster-samples-300dpi/$type/$name-$type-300dpi.pwg" "$source" 2>/dev/null
  done
done
