#!/usr/bin/env bash
# vantrel-convert on a table of jobs made here: every format it converts becomes a PDF with
# the job's content; printer languages it cannot convert are refused by name, leaving the
# previous PDF as it was. The folder's name holds a blank and a '%', and one job's names
# start with '-', which Ghostscript and other tools would read as an option or a format.
set -euo pipefail

source "$(dirname "$0")/converter_script.sh"
source "$(dirname "$0")/../support/process_state.sh"
jobs="$work/jobs 100%"
mkdir -p "$jobs"
# The converter's own temporary folder, to see that its tools leave nothing there.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"

# Runs the converter on a job it must refuse (NAME JOB PDF), its standard error in $work/stderr.
refuse() {
  local status=0
  "${bounded[@]}" "$convert_job" "$2" "$3" 2> "$work/stderr" || status=$?
  case $status in
    0) fail "$1: converted" ;;
    124 | 137) fail "$1: no end within 120 s" ;;
  esac
}

magick=/usr/bin/convert
require gs pdftotext pdfimages pdfinfo img2pdf "$magick" /usr/lib/cups/filter/rastertopdf

page_ps() {
  printf '%%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (%s) show showpage\n' "$1"
}
uel=$'\e%-12345X'
# Ghostscript's output names take '%' as a format unless doubled.
gs_out() { printf '%s' "${1//%/%%}"; }

# The samples.
printf 'Rechnung Nr. 42 \xe2\x82\xac\r\n\tSumme\fSeite zwei\n\f' > "$jobs/utf8.PS"
printf 'Gr\xfc\xdfe aus K\xf6ln\n' > "$jobs/latin1.PS"
printf '\x84rger \xcd\xcd\xcd \x81ber\n' > "$jobs/cp850.PS"
{
  printf '%s@PJL JOB NAME="Bericht"\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n' "$uel"
  page_ps PJLWRAPPED
  printf '%s@PJL EOJ\r\n%s' "$uel" "$uel"
} > "$jobs/-pjl.PS"
page_ps FROMPDF > "$work/page.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$(gs_out "$jobs/pdf.PS")" "$work/page.ps"
"$magick" -size 320x200 xc:white -fill blue -draw 'rectangle 20,20 200,120' "PNG24:$jobs/png.PS"
"$magick" -size 320x200 xc:none -fill red -draw 'circle 100,100 100,20' "PNG32:$jobs/alpha.PS"
"$magick" -size 320x200 gradient:yellow-green "JPEG:$jobs/jpeg.PS"
page_ps PWGRASTER > "$work/pwg.ps"
gs -q -dSAFER -sDEVICE=pwgraster -r100 -sPAPERSIZE=a4 -o "$(gs_out "$jobs/pwg.PS")" "$work/pwg.ps" 2> "$work/gs.log"
page_ps URFRASTER > "$work/urf.ps"
gs -q -dSAFER -sDEVICE=appleraster -r100 -sPAPERSIZE=a4 -o "$(gs_out "$jobs/urf.PS")" "$work/urf.ps" 2> "$work/gs.log"
# Ctrl-D, then PJL, then PostScript, as some Windows drivers send it.
{ printf '\4'; cat "$jobs/-pjl.PS"; } > "$jobs/ctrl-d-pjl.PS"
"$magick" -size 300x200 xc:white -fill green -draw 'circle 150,100 150,20' -transparent white "GIF:$jobs/gif.PS"
"$magick" -size 200x300 xc:white -fill red -draw 'rectangle 20,20 100,100' "BMP3:$jobs/bmp.PS"
"$magick" -size 200x300 gradient:white-blue "WEBP:$jobs/webp.PS"
# ImageMagick reads '%' in the name of a file of several images as a scene number.
"$magick" -size 200x300 xc:white xc:yellow xc:gray "TIFF:$work/three.tiff"
cp "$work/three.tiff" "$jobs/tiff.PS"
# Landscape, 300 pixels to the inch: turned onto the portrait page at its own size.
"$magick" -size 1200x600 gradient:red-blue -units PixelsPerInch -density 300 "JPEG:$jobs/landscape.PS"

# name | environment | text pdftotext finds, or "image" | pages
converted=(
  "utf8||Rechnung Nr. 42 €|2"
  "utf8||Seite zwei|2"
  "latin1||Grüße aus Köln|1"
  "cp850|VANTREL_TEXT_ENCODING=CP850|ärger ═══ über|1"
  "-pjl||PJLWRAPPED|1"
  "pdf||FROMPDF|1"
  "png||image|1"
  "alpha||image|1"
  "jpeg||image|1"
  "pwg||image|1"
  "urf||image|1"
  "ctrl-d-pjl||PJLWRAPPED|1"
  "gif||image|1"
  "bmp||image|1"
  "webp||image|1"
  "tiff||image|3"
  "landscape||image|1"
)
if [ -f /usr/share/cups/data/testprint ]; then
  cp /usr/share/cups/data/testprint "$jobs/testpage.PS"
  converted+=("testpage||Printer test page|1")
fi
for row in "${converted[@]}"; do
  IFS='|' read -r name environment expected pages <<< "$row"
  pdf="$jobs/$name.PDF"
  rm -f "$pdf"
  # Relative names, from inside the folder, so that the leading '-' reaches the converter.
  status=0
  (cd "$jobs" && "${bounded[@]}" env $environment "$convert_job" "$name.PS" "$name.PDF") 2> "$work/stderr" || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$name: exit $status: $(tail -n 1 "$work/stderr")"
    continue
  fi
  [ "$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')" = "$pages" ] || fail "$name: not $pages pages"
  if [ "$expected" = image ]; then
    [ "$(pdfimages -list "$pdf" | tail -n +3 | wc -l)" -ge 1 ] || fail "$name: no image in the PDF"
  else
    pdftotext "$pdf" - | tr -s ' \n' ' ' | grep -qF -- "$expected" || fail "$name: '$expected' not in the PDF"
  fi
done
[ "$(pdfinfo "$jobs/utf8.PDF" | awk '/^Page size:/ { print $3 "x" $5 }')" = 595.276x841.89 ] ||
  fail "text is not on A4"
# The landscape image on a page turned to portrait, 4 by 2 inches as it states.
[ "$(pdfinfo "$jobs/landscape.PDF" | awk '/^Page size:/ { s = $3 "x" $5 } /^Page rot:/ { r = $3 } END { print s "@" r }')" = \
  841.89x595.276@270 ] || fail "landscape: not turned onto a portrait page"
[ "$(pdfimages -list "$jobs/landscape.PDF" | awk 'NR == 3 { print $13 "x" $14 }')" = 300x300 ] ||
  fail "landscape: not at its own 300 pixels to the inch"

# name | bytes | the format the refusal names
printf '\eE\e&l0O\e(s3BRechnung\eE' > "$jobs/pcl.PS"
printf '%s@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;3;0\r\n' "$uel" > "$jobs/pclxl.PS"
printf '^XA^FO50,50^ADN,36,20^FDEtikett^FS^XZ\n' > "$jobs/zpl.PS"
printf '\e@\ex1Beleg\r\n\f' > "$jobs/escp.PS"
printf 'PK\3\4\0\0\0\0' > "$jobs/unknown.PS"
head -c 4096 /dev/urandom > "$jobs/random.PS"
# A transparent PNG of 48 million pixels, small on disk: more than is decoded.
python3 - "$jobs/huge-alpha.PS" << 'PY'
import struct, sys, zlib
width, height = 8000, 6000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
pixels = zlib.compress(b"\0" * ((4 * width + 1) * height), 9)
with open(sys.argv[1], "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
              chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
PY
: > "$jobs/empty.PS"
# PCL from Ghostscript's LaserJet driver, whose raster data holds ESC/P's ESC @ by chance.
gs -q -dSAFER -sDEVICE=ljet4 -r300 -sPAPERSIZE=a4 -o "$(gs_out "$jobs/ljet4.PS")" "$work/page.ps" 2> "$work/gs.log"
# A PDF cut off in transfer, and one without its cross-reference section.
head -c "$(($(stat -c %s "$jobs/pdf.PS") * 2 / 3))" "$jobs/pdf.PS" > "$jobs/truncated.PS"
sed 's/^startxref$/startxrof/' "$jobs/pdf.PS" > "$jobs/noxref.PS"
refused=("pcl|PCL" "pclxl|PCL XL" "zpl|ZPL" "escp|ESC/P" "unknown|unbekannt" "random|unbekannt" "empty|ohne Inhalt"
  "huge-alpha|Bild zu groß"
  "ljet4|PCL" "truncated|PDF unvollständig" "noxref|PDF unvollständig")
for row in "${refused[@]}"; do
  IFS='|' read -r name format <<< "$row"
  pdf="$jobs/$name.PDF"
  cp "$jobs/pdf.PS" "$pdf"
  refuse "$name" "$jobs/$name.PS" "$pdf"
  tail -n 1 "$work/stderr" | grep -qF -- "$format" || fail "$name: last line '$(tail -n 1 "$work/stderr")' names no $format"
  cmp -s "$jobs/pdf.PS" "$pdf" || fail "$name: the previous PDF changed"
done

# A tool that fails part-way leaves the previous PDF, and nothing else, behind.
printf '%%!PS\n72 72 moveto (half) show\nundefinedcommand\n' > "$jobs/broken.PS"
cp "$jobs/pdf.PS" "$jobs/broken.PDF"
refuse "broken PostScript" "$jobs/broken.PS" "$jobs/broken.PDF"
tail -n 1 "$work/stderr" | grep -qF PostScript || fail "broken PostScript: last line names no PostScript"
cmp -s "$jobs/pdf.PS" "$jobs/broken.PDF" || fail "broken PostScript: the previous PDF changed"
# Asked to end while Ghostscript works (a job that never ends): the tool ends too, the scratch
# files go, and the previous PDF stays.
printf '%%!PS\n{ } loop\n' > "$jobs/endless.PS"
cp "$jobs/pdf.PS" "$jobs/endless.PDF"
"$convert_job" "$jobs/endless.PS" "$jobs/endless.PDF" 2> /dev/null &
converter=$!
tool=""
for _ in $(seq 300); do
  tool=$(pgrep -P "$converter" gs || true)
  [ -n "$tool" ] && break
  sleep 0.1
done
[ -n "$tool" ] || fail "endless PostScript: Ghostscript did not start"
await_end() {
  for _ in $(seq 300); do
    process_ended "$1" && return 0
    sleep 0.1
  done
  return 1
}
kill -TERM "$converter"
status=0
if await_end "$converter"; then
  wait "$converter" || status=$?
  [ "$status" -eq $((128 + 15)) ] || fail "endless PostScript: exit $status, not by SIGTERM"
else
  kill -KILL "$converter"
  fail "endless PostScript: the converter still runs 30 s after SIGTERM"
fi
if [ -n "$tool" ]; then
  await_end "$tool" || { fail "endless PostScript: Ghostscript outlived the converter"; kill -KILL "$tool"; }
fi
cmp -s "$jobs/pdf.PS" "$jobs/endless.PDF" || fail "endless PostScript: the previous PDF changed"

leftovers=$(find "$jobs" "$TMPDIR" -mindepth 1 -name '*vantrel-convert-*')
[ -z "$leftovers" ] || fail "scratch files left: $leftovers"

[ "$failures" -eq 0 ] || exit 1
echo "all formats as expected"
