# SPDX-License-Identifier: MIT
# The listing shapes that the benchmark measures, each made from the same
# random payload. Sourced by bench/run.sh.
#
# Each shape_NAME function reads the usual listing (16 values a line after an
# 8-digit address, one space between fields, LF) on standard input, or the
# payload named by $1, and writes the shape. shape_list gives, one a line and
# tab-separated, each shape's name, whether its listing converts back to the
# payload byte for byte ("payload") or differs from it by design, so that
# every build must only agree with the others ("same"), whether it is a
# listing as tools write them ("regular") or one built to defeat the
# template tier, with layouts that change or damage ("hostile"), and its
# label.

shape_list() {
  cat <<'EOF'
usual	payload	regular	16 values a line, LF
values_32	payload	regular	32 values a line
values_8	payload	regular	8 values a line
one_line	payload	regular	one line holding every value
crlf	payload	regular	CR LF line ends
bare_cr	payload	regular	bare CR line ends
tabs	payload	regular	tab between fields
two_spaces	payload	regular	two spaces between fields
mixed_blanks	payload	regular	mixed blanks
short_addresses	payload	regular	addresses without leading zeros
trailing_blank	payload	regular	a blank before each line end
od_upper	payload	regular	od -A x -t x1 -v, upper-cased
bad_field_every_line	payload	hostile	a bad field on every line
mismatch_every_line	payload	hostile	an address mismatch on every line
blanks_every_line	payload	hostile	the blank changing on every line
blanks_every_2	payload	hostile	the blank changing every 2 lines
blanks_every_4	payload	hostile	the blank changing every 4 lines
blanks_every_8	payload	hostile	the blank changing every 8 lines
values_every_line	payload	hostile	the values a line changing on every line
values_every_2	payload	hostile	the values a line changing every 2 lines
values_every_4	payload	hostile	the values a line changing every 4 lines
values_every_8	payload	hostile	the values a line changing every 8 lines
address_every_line	payload	hostile	the address width changing on every line
address_every_2	payload	hostile	the address width changing every 2 lines
address_every_4	payload	hostile	the address width changing every 4 lines
address_every_8	payload	hostile	the address width changing every 8 lines
line_end_every_line	payload	hostile	CR LF and LF alternating
line_end_every_2	payload	hostile	the line end changing every 2 lines
line_end_every_4	payload	hostile	the line end changing every 4 lines
line_end_every_8	payload	hostile	the line end changing every 8 lines
line_end_random	payload	hostile	CR LF or LF at random
bad_field_every_3	payload	hostile	a bad field on every 3rd line
bare_cr_splits_every_4	same	hostile	every 4th line split in two by a bare CR
empty_line_after_every_line	payload	hostile	an empty line after every line
values_100	payload	hostile	100 values a line
one_line_two_spaces	payload	hostile	one line, two spaces between fields
hexdump_lowercase	same	hostile	hexdump's lower-case addresses (%08_ax): the lines with a-f skipped
EOF
}

shape_usual() { cat; }
shape_values_32() { regroup_values 32; }
shape_values_8() { regroup_values 8; }
shape_one_line() { printf 0; xxd -p -u -c 240 "$1" | sed 's/../ &/g' | tr -d '\n'; echo; }
shape_crlf() { sed 's/$/\r/'; }
shape_bare_cr() { tr '\n' '\r'; }
shape_tabs() { tr ' ' '\t'; }
shape_two_spaces() { sed 's/ /  /g'; }
shape_mixed_blanks() {  # space, tab, two spaces, space-tab-space in turn, field by field
  awk 'BEGIN { s[0] = " "; s[1] = "\t"; s[2] = "  "; s[3] = " \t " }
       { line = $1; for (i = 2; i <= NF; i++) line = line s[i % 4] $i; print line }'
}
shape_short_addresses() { sed -E 's/^0+([0-9A-F])/\1/'; }
shape_trailing_blank() { sed 's/$/ /'; }
shape_od_upper() { od -A x -t x1 -v "$1" | tr a-f A-F; }
shape_bad_field_every_line() { sed -E 's/^([0-9A-F]+ [0-9A-F]{2}) /\1 XY /'; }
shape_mismatch_every_line() { sed -E 's/^[0-9A-F]{8}/00000000/'; }

# Layouts that change every N lines, in turn through four of each kind.
blanks_every() {  # " ", tab, two spaces, " \t " between all the fields of a line
  awk -v n="$1" 'BEGIN { s[0] = " "; s[1] = "\t"; s[2] = "  "; s[3] = " \t " }
    { b = s[int((NR - 1) / n) % 4]; line = $1; for (i = 2; i <= NF; i++) line = line b $i; print line }'
}
values_every() { regroup_values 16 12 15 8 "$1"; }
address_every() {  # widths 8, 6, 7 and 9 (a wider address keeps its digits)
  awk -v n="$1" 'BEGIN { w[0] = 8; w[1] = 6; w[2] = 7; w[3] = 9 }
    { printf "%0" w[int((NR - 1) / n) % 4] "X%s\n", (NR - 1) * 16, substr($0, 9) }'
}
line_end_every() {  # LF, then CR LF
  awk -v n="$1" '{ printf "%s%s", $0, (int((NR - 1) / n) % 2 ? "\r\n" : "\n") }'
}
for n in 2 4 8; do
  eval "shape_blanks_every_$n() { blanks_every $n; }"
  eval "shape_values_every_$n() { values_every $n; }"
  eval "shape_address_every_$n() { address_every $n; }"
  eval "shape_line_end_every_$n() { line_end_every $n; }"
done
shape_blanks_every_line() { blanks_every 1; }
shape_values_every_line() { values_every 1; }
shape_address_every_line() { address_every 1; }
shape_line_end_every_line() { line_end_every 1; }
shape_line_end_random() { awk 'BEGIN { srand(20261226) } { printf "%s%s", $0, (rand() < 0.5 ? "\r\n" : "\n") }'; }
shape_bad_field_every_3() { awk 'NR % 3 == 0 { sub(/ /, " XY ") } { print }'; }
# The blank before the ninth value made a bare CR: the rest of the line is a
# line of its own, whose first value is taken for its address.
shape_bare_cr_splits_every_4() {
  awk 'NR % 4 == 0 { $0 = substr($0, 1, 32) "\r" substr($0, 34) } { print }'
}
shape_empty_line_after_every_line() { awk '{ print; print "" }'; }
shape_values_100() { regroup_values 100; }
shape_one_line_two_spaces() { shape_one_line "$1" | sed 's/ /  /g'; }
# hexdump's own address, in lower case: the lines whose address holds a
# letter are skipped, with their values.
shape_hexdump_lowercase() { hexdump -v -e '"%08_ax" 16/1 " %02X" "\n"' "$1"; }

# regroup_values COUNT... [N]: the usual listing's values, COUNT a line (in
# turn through the counts, changing every N lines), with 8-digit addresses.
regroup_values() {
  local counts=("$@") every=1
  if [ ${#counts[@]} -gt 1 ]; then
    every=${counts[-1]}
    unset 'counts[-1]'
  fi
  awk -v counts="${counts[*]}" -v n="$every" '
    BEGIN { kinds = split(counts, c, " "); need = c[1] }
    {
      for (i = 2; i <= NF; i++) {
        line = line " " $i
        if (++have == need) {
          printf "%08X%s\n", address, line
          address += have; have = 0; line = ""; ++lines
          need = c[int(lines / n) % kinds + 1]
        }
      }
    }
    END { if (have) printf "%08X%s\n", address, line }'
}

# make_shapes PAYLOAD FOLDER: the usual listing of the payload and every shape
# of it, as FOLDER/NAME.listing; a listing already there is kept.
make_shapes() {
  local payload=$1 folder=$2 name check kind label
  mkdir -p "$folder"
  # xxd leaves addresses in lowercase: columns 1-8 are the address, 11-57 the values.
  [ -f "$folder/usual.listing" ] ||
    xxd -u -c16 -g1 "$payload" | cut -c1-8,10-57 | tr a-f A-F >"$folder/usual.listing"
  while IFS=$'\t' read -r name check kind label; do
    [ -f "$folder/$name.listing" ] && continue
    "shape_$name" "$payload" <"$folder/usual.listing" >"$folder/$name.tmp"
    mv "$folder/$name.tmp" "$folder/$name.listing"
  done < <(shape_list)
}

# shapes_table FOLDER [NAME...]: the shapes (all, or those named), as
# bench/measure.py reads them: name, check, label, listing, kind.
shapes_table() {
  local folder=$1 name check kind label
  shift
  local wanted=" $* "
  while IFS=$'\t' read -r name check kind label; do
    [ "$wanted" = "  " ] || [[ $wanted == *" $name "* ]] || continue
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$check" "$label" "$folder/$name.listing" "$kind"
  done < <(shape_list)
}
