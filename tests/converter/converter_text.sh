#!/usr/bin/env bash
# vantrel-convert on plain text, read back with pdftotext: the classic page and wide reports
# come out unwrapped at their true size, Windows text keeps its characters, and controls,
# escape sequences and UTF-16 are printed as a printer would.
set -euo pipefail

source "$(dirname "$0")/converter_script.sh"
require pdftotext pdfinfo pdffonts python3 fc-list

# Lines of exactly the given width, each unlike the others, so a wrapped or lost one shows.
lines() {
  python3 - "$@" << 'PY'
import sys
count, width = int(sys.argv[1]), int(sys.argv[2])
for number in range(count):
    head = "%04d" % number
    print(head + "".join(chr(65 + (number + column) % 26) for column in range(width - 5)) + "|" + "   ")
PY
}
pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
convert() {
  local name=$1
  shift
  local status=0
  "${bounded[@]}" env "$@" "$convert_job" "$work/$name.txt" "$work/$name.pdf" 2> "$work/$name.err" || status=$?
  case $status in
    0) return 0 ;;
    124 | 137) fail "$name: no end within 120 s: $(tail -n 3 "$work/$name.err")" ;;
    *) fail "$name: not converted: $(tail -n 1 "$work/$name.err")" ;;
  esac
  return 1
}

# name | lines | width | paper | pages
layouts=(
  "classic|66|80|a4|1"
  "classic-letter|66|80|letter|1"
  "report|66|132|a4|1"
  "long|1000|80|a4|15"
)
for row in "${layouts[@]}"; do
  IFS='|' read -r name count width paper expected_pages <<< "$row"
  lines "$count" "$width" > "$work/$name.txt"
  convert "$name" VANTREL_PAPER="$paper" || continue
  [ "$(pages "$work/$name.pdf")" = "$expected_pages" ] || fail "$name: $(pages "$work/$name.pdf") pages, not $expected_pages"
  # Every line whole on a line of its own: none wrapped, none lost.
  pdftotext -layout "$work/$name.pdf" - | tr -d '\f' | sed 's/^ *//; s/ *$//' | grep -v '^$' > "$work/$name.out"
  sed 's/ *$//' "$work/$name.txt" | diff -q - "$work/$name.out" > /dev/null ||
    fail "$name: lines differ: $(sed 's/ *$//' "$work/$name.txt" | diff - "$work/$name.out" | head -n 3)"
done

# True size: 80 characters of the classic page span 8 inches at 10 to the inch on A4, which
# has the room; Letter, 11 inches tall, shrinks them evenly so that 66 lines fit.
span() {
  # Reads to the end: pdftotext stopped by a closed pipe would fail the pipeline.
  pdftotext -bbox "$1" - | awk -F'"' '/<word/ && !done { printf "%.0f\n", $6 - $2; done = 1 }'
}
[ "$(span "$work/classic.pdf")" = 576 ] || fail "classic: 80 characters span $(span "$work/classic.pdf") pt, not 576"
letter_span=$(span "$work/classic-letter.pdf")
[ "$letter_span" -ge 555 ] && [ "$letter_span" -lt 576 ] || fail "classic-letter: 80 characters span $letter_span pt"

# A line beyond the widest the page takes wraps at a character, without a hyphen.
lines 3 200 > "$work/wide.txt"
if convert wide; then
  pdftotext -layout "$work/wide.pdf" - | tr -d '\f' | grep -v '^ *$' > "$work/wide.out"
  [ "$(wc -l < "$work/wide.out")" = 6 ] || fail "wide: $(wc -l < "$work/wide.out") rows, not 6"
  grep -q -- '-$' "$work/wide.out" && fail "wide: hyphen at a wrap"
  [ "$(head -n 2 "$work/wide.out" | tr -d ' \n')" = "$(head -n 1 "$work/wide.txt" | tr -d ' ')" ] ||
    fail "wide: the first line is not its two rows"
fi

# name | bytes (printf) | environment | text pdftotext finds
contents=(
  "cp1252|Preis 5 \x80 \x84Zitat\x93 \x96 gut\x85 \x99\n||Preis 5 € „Zitat“ – gut… ™"
  "latin1|Gr\xfc\xdfe\n|VANTREL_TEXT_ENCODING=ISO-8859-1|Grüße"
  "controls|Hallo\x00 Welt \x1b[31mrot\x1b[0m \x1b(s3Bfett\x1b(s0B \x1b]0;Titel\x07ende\n||Hallo Welt rot fett ende"
  "overstrike|Fehler_\b_ ok\rneu\r\n\tTab\n||Fehler_ ok neu Tab"
  "utf16le|\xff\xfeG\x00r\x00\xfc\x00\xdf\x00e\x00 \x00\xac\x20\n\x00||Grüße €"
  "utf16be|\xfe\xff\x00G\x00r\x00\xfc\x00\xdf\x00e\x00\n||Grüße"
)
for row in "${contents[@]}"; do
  IFS='|' read -r name bytes environment expected <<< "$row"
  printf "$bytes" > "$work/$name.txt"
  convert "$name" $environment || continue
  found=$(pdftotext "$work/$name.pdf" - | tr -s ' \n\f' ' ' | sed 's/ $//')
  [ "$found" = "$expected" ] || fail "$name: '$found', not '$expected'"
done

# Characters the monospaced font lacks come from a font that has them, found through fontconfig.
if [ -z "$(fc-list :lang=ja family)" ]; then
  fail "no Japanese font: fonts-noto-cjk is not installed (scripts/install-deps.sh)"
else
  printf '\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa Kanji\n' > "$work/cjk.txt"
  if convert cjk; then
    [ "$(pdftotext "$work/cjk.pdf" - | tr -d '\f' | sed '/^$/d')" = "漢字かな Kanji" ] || fail "cjk: text not found"
    pdffonts "$work/cjk.pdf" > "$work/cjk.fonts"
    grep -qi cjk "$work/cjk.fonts" || fail "cjk: no CJK font in the PDF: $(tail -n +3 "$work/cjk.fonts")"
  fi
fi

# Form feeds end pages; one at the very end feeds no empty page, two in a row leave one.
printf 'eins\fzwei\f\fvier\f' > "$work/pages.txt"
if convert pages; then
  [ "$(pages "$work/pages.pdf")" = 4 ] || fail "pages: $(pages "$work/pages.pdf") pages, not 4"
fi

[ "$failures" -eq 0 ] || exit 1
echo "text as expected"
