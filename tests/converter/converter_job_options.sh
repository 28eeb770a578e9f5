#!/usr/bin/env bash
# vantrel-convert with a job's options (the VANTREL_JOB_ variables Vantrel sets for IPP jobs):
# pages selected and the copies following one another whole, in gray on the job's media, for
# a PDF and for PostScript; text and images laid out on the job's media in its orientation; a
# value Vantrel never writes refused by name, the previous PDF kept.
set -euo pipefail

source "$(dirname "$0")/converter_script.sh"
require gs pdftotext pdfinfo pdftoppm /usr/bin/convert

# Four pages in colour, each naming itself.
for page in 1 2 3 4; do
  printf '%%!PS\n1 0 0 setrgbcolor 72 72 300 300 rectfill\n'
  printf '0 0 1 setrgbcolor /Helvetica findfont 48 scalefont setfont 72 600 moveto (Seite %s) show showpage\n' "$page"
done > "$work/four.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=a4 -sOutputFile="$work/four.pdf" "$work/four.ps"
printf 'Zeile eins\nZeile zwei\n' > "$work/text.txt"
/usr/bin/convert -size 300x200 gradient:yellow-blue "JPEG:$work/image.jpg"

size() { pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1x\2/p' | awk -Fx '{printf "%dx%d", $1 + 0.5, $2 + 0.5}'; }
pages() { pdftotext "$1" - | grep -o 'Seite [0-9]' | tr -d 'Seite ' | tr '\n' ' '; }
gray() { "$(dirname "$0")/../support/pdf_is_gray.py" "$1"; }

# case: NAME JOB VARIABLES... -- expected pages (text of the PDF), page size, gray or colour
check() {
  local name=$1 job=$2 expected_pages=$3 expected_size=$4 colour=$5
  shift 5
  rm -f "$work/out.pdf"
  if ! env "$@" "${bounded[@]}" "$convert_job" "$job" "$work/out.pdf" 2> "$work/stderr"; then
    fail "$name: not converted: $(tail -n 1 "$work/stderr")"
    return
  fi
  [ -z "$expected_pages" ] || [ "$(pages "$work/out.pdf")" = "$expected_pages" ] ||
    fail "$name: pages $(pages "$work/out.pdf"), $expected_pages expected"
  [ "$(size "$work/out.pdf")" = "$expected_size" ] || fail "$name: page size $(size "$work/out.pdf"), $expected_size expected"
  if gray "$work/out.pdf"; then [ "$colour" = gray ] || fail "$name: gray, colour expected"; else
    [ "$colour" = colour ] || fail "$name: in colour, gray expected"
  fi
}

check "PDF, no options" "$work/four.pdf" "1 2 3 4 " 595x842 colour
cmp -s "$work/four.pdf" "$work/out.pdf" || fail "a PDF without options is not passed on as it came"
check "PDF, as lp -n 2 -o page-ranges=2-3 -o media=na_letter_8.5x11in -o print-color-mode=monochrome" \
  "$work/four.pdf" "2 3 2 3 " 612x792 gray \
  VANTREL_JOB_COPIES=2 VANTREL_JOB_PAGE_RANGES=2-3 VANTREL_JOB_MEDIA=na_letter_8.5x11in VANTREL_JOB_COLOR_MODE=monochrome
check "PostScript, two ranges" "$work/four.ps" "1 3 4 " 595x842 colour VANTREL_JOB_PAGE_RANGES=1-1,3-4
check "PostScript on Legal, colour asked" "$work/four.ps" "1 2 3 4 " 612x1008 colour \
  VANTREL_JOB_MEDIA=na_legal_8.5x14in VANTREL_JOB_COLOR_MODE=color
check "text on A5, landscape, over VANTREL_PAPER" "$work/text.txt" "" 595x420 gray \
  VANTREL_PAPER=letter VANTREL_JOB_MEDIA=iso_a5_148x210mm VANTREL_JOB_ORIENTATION=landscape
check "an image on Letter in gray" "$work/image.jpg" "" 612x792 gray \
  VANTREL_JOB_MEDIA=na_letter_8.5x11in VANTREL_JOB_COLOR_MODE=monochrome
check "an image on 4x6, landscape" "$work/image.jpg" "" 432x288 colour \
  VANTREL_JOB_MEDIA=na_index-4x6_4x6in VANTREL_JOB_ORIENTATION=landscape

# Values Vantrel never writes: refused by name, the PDF before kept.
cp "$work/four.pdf" "$work/out.pdf"
for variable in VANTREL_JOB_COPIES=0 VANTREL_JOB_COPIES=1000 "VANTREL_JOB_COPIES=2;rm" VANTREL_JOB_PAGE_RANGES=3-2 \
  VANTREL_JOB_PAGE_RANGES=2-3,1-1 VANTREL_JOB_MEDIA=iso_a3_297x420mm VANTREL_JOB_COLOR_MODE=bi-level \
  VANTREL_JOB_ORIENTATION=none; do
  status=0
  env "$variable" "${bounded[@]}" "$convert_job" "$work/four.pdf" "$work/out.pdf" 2> "$work/stderr" || status=$?
  [ "$status" = 1 ] || fail "$variable: exit $status, 1 expected"
  grep -q "^${variable%%=*}=.*erwartet" "$work/stderr" || fail "$variable: not named: $(tail -n 1 "$work/stderr")"
  cmp -s "$work/four.pdf" "$work/out.pdf" || fail "$variable: the PDF before was replaced"
done

[ "$failures" = 0 ] || exit 1
echo "converter job options passed"
