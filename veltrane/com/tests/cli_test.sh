#!/usr/bin/env bash
# The veltrane program end to end: registration, single duplexes, conditions, batch mode.
# Arguments: the program, the folder of test data, a scratch folder.
set -uo pipefail
prog="$1"; data="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
export VELTRANE_REGISTRY="$work/registry"
fails=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what="$1"; shift
  if ! "$@"; then echo "FAILED: $what"; fails=$((fails + 1)); fi
}
run() {  # run NAME ARGS...: exit status, stdout and stderr into $work/NAME.{rc,out,err}
  local name="$1"; shift
  "$prog" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}
rc() { cat "$work/$1.rc"; }

# Not registered: a hint instead of a dying library.
run unreg tm acgtacgt acgtacgt
check "unregistered exit status" [ "$(rc unreg)" = 1 ]
check "unregistered hint" grep -qF 'veltrane: the library is not registered; run `veltrane register`' "$work/unreg.err"

run reg register
check "register exit status" [ "$(rc reg)" = 0 ]
check "register message" grep -qxF '[info] Veltrane API Library.1: Veltrane Server registered!' "$work/reg.err"
run reg_bad register --library "$work/no_such_library.so"
check "register of a missing file fails" [ "$(rc reg_bad)" = 1 ]

# One duplex; the partner form gives the same values.
s1=gcatgcgtacgttagcctagcaagt
partner=acttgctaggctaacgtacgcatgc
run single tm "$s1" "$s1"
check "single exit status" [ "$(rc single)" = 0 ]
for label in valid dG dH dG_corrected dH_corrected dS Tm messages columns; do
  check "single prints $label" grep -q "^$label	" "$work/single.out"
done
check "single is valid" grep -qx "valid	1" "$work/single.out"
run partner tm --partner "$s1" "$partner"
check "partner form" diff <(grep -v '^strand2' "$work/single.out") <(grep -v '^strand2' "$work/partner.out")
run partner_gap tm --partner "$s1" "acttgctagg-taacgtacgcatgc"
check "partner with a gap refused" [ "$(rc partner_gap)" = 1 ]
run lengths tm acgtacgt acgtacg
check "different lengths refused" [ "$(rc lengths)" = 1 ]

# A failed duplex prints its messages and exits 1.
run failed tm acgtnacgt acgtaacgt
check "failed exit status" [ "$(rc failed)" = 1 ]
check "failed message text" grep -qF "Warnings= {7:E_INPUT_NM}" "$work/failed.out"
check "failed values are missing, not numbers" grep -qx "Tm	NA	C" "$work/failed.out"

# Conditions: the library's own message on rejection; salt lowers Tm.
run noolig tm --oligo 0 "$s1" "$s1"
check "rejected conditions exit status" [ "$(rc noolig)" = 1 ]
check "rejected conditions message" grep -qF "Error ThDCorrections::set_conditions(): This parameter has to be set up:[COlig]!" "$work/noolig.err"
run salt tm --na 0.05 "$s1" "$s1"
tm_of() { awk -F'\t' '$1 == "Tm" { print $2 }' "$work/$1.out"; }
check "less salt, lower Tm" awk -v a="$(tm_of salt)" -v b="$(tm_of single)" 'BEGIN { exit !(a < b) }'
printf 'Na=0.05\n' >"$work/cond.prm"
run prm tm --prm "$work/cond.prm" "$s1" "$s1"
check "parameter file" [ "$(tm_of prm)" = "$(tm_of salt)" ]
run prm_override tm --prm "$work/cond.prm" --na 1 "$s1" "$s1"
check "options override the parameter file" [ "$(tm_of prm_override)" = "$(tm_of single)" ]
run prm_missing tm --prm "$work/missing.prm" "$s1" "$s1"
check "missing parameter file" [ "$(rc prm_missing)" = 1 ]
check "missing parameter file message" grep -qF "veltrane: --prm: cannot open the parameter file '$work/missing.prm': No such file or directory" "$work/prm_missing.err"
run mchip tm --mchip 1 "$s1" "$s1"
check "mchip corrects dG" grep -qx "dG_corrected	$(awk -F'\t' '$1 == "dG" { printf "%.2f", $2 + 3.2 }' "$work/single.out")	kcal/mol" "$work/mchip.out"
run help tm --help
for opt in "--na FLOAT=1" "--oligo FLOAT=0.0001" "--factor INT=4" "--mg FLOAT=0" "--mchip INT:INT in [0 - 2]=0"; do
  check "help shows $opt" grep -qF -- "$opt" "$work/help.out"
done

# Batch mode: malformed lines give a row with valid 0 and a message, the run goes on.
run batch tm --batch "$data/batch_small.tsv"
check "batch exit status" [ "$(rc batch)" = 0 ]
check "batch table" diff "$data/batch_small.expected" "$work/batch.out"
check "batch malformed message" grep -qx "veltrane: line 7: expected three tab-separated fields: id, strand 1, strand 2" "$work/batch.err"
check "batch length message" grep -qx "veltrane: line 10: the two strands differ in length" "$work/batch.err"
check "batch and single agree" [ "$(awk -F'\t' '$1 == "perfect25" { print $8 }' "$work/batch.out")" = "$(tm_of single)" ]
"$prog" tm --batch - <"$data/batch_small.tsv" >"$work/stdin.out" 2>/dev/null
check "batch from standard input" diff "$work/batch.out" "$work/stdin.out"

# Dimers: the most stable pairing of strands of any lengths; the aligned pair it writes scores
# the same through tm, and tm --partner of different lengths searches the register.
probe=GCATGCAAGTCAGTCGATGC
target=TTAGCATCGACTGACTTGCATGCAAT
run dimer dimer --format tsv "$probe" "$target"
check "dimer exit status" [ "$(rc dimer)" = 0 ]
check "dimer header" grep -qx $'id\tstrand1\tstrand2\tmode\tvalid\tdG\tdH\tdS\tTm\taligned1\taligned2\tstart1\tend1\tstart2\tend2\treason' "$work/dimer.out"
field() { awk -F'\t' -v col="$2" 'NR == 2 { print $col }' "$work/$1.out"; }
check "dimer places the probe on letters 4 to 23 of the target" [ "$(field dimer 12)-$(field dimer 13)-$(field dimer 14)-$(field dimer 15)" = "1-20-4-23" ]
run dimer_back tm --format tsv "$(field dimer 10)" "$(field dimer 11)"
check "the aligned pair scores the same dG through tm" [ "$(field dimer_back 3)" = "$(field dimer 6)" ]
check "and the same dH" [ "$(field dimer_back 4)" = "$(field dimer 7)" ]
run partner_search tm --partner "$probe" "$target"
check "tm --partner of different lengths" [ "$(rc partner_search)" = 0 ]
check "register searched said" grep -qx "register searched" "$work/partner_search.out"
check "register search gives the dimer's dG" grep -qx "dG	$(field dimer 6)	kcal/mol" "$work/partner_search.out"
run dimer_text dimer --mode end1 "$probe" "$target"
check "dimer draws the pairing" grep -qx '      ||||||||||||||||||||' "$work/dimer_text.out"
run dimer_none dimer --format json AAAA AAAA
check "no pair exits 1" [ "$(rc dimer_none)" = 1 ]
check "no pair gives null values" grep -qF '"valid":0,"dG":null,"dH":null,"dS":null,"Tm":null' "$work/dimer_none.out"
check "no pair says why" grep -qx "veltrane: no pair between the strands" "$work/dimer_none.err"
printf 'pair\t%s\t%s\nself\tCGCGAATTCGCG\nbad\n' "$probe" "$target" >"$work/dimers.tsv"
run dimer_batch dimer --batch "$work/dimers.tsv"
check "dimer batch exit status" [ "$(rc dimer_batch)" = 0 ]
check "dimer batch rows" [ "$(awk -F'\t' 'NR > 1 { printf "%s:%s ", $1, $5 }' "$work/dimer_batch.out")" = "pair:1 self:1 bad:0 " ]
check "dimer batch and single agree" [ "$(awk -F'\t' '$1 == "pair" { print $9 }' "$work/dimer_batch.out")" = "$(field dimer 9)" ]
check "dimer batch malformed line" grep -qx "veltrane: line 3: expected two or three tab-separated fields: id, strand1\[, strand2\]" "$work/dimer_batch.err"
run dimer_help dimer --help
check "dimer help shows the modes" grep -qF -- "--mode TEXT:{any,end1,end2}=any" "$work/dimer_help.out"

run unregister unregister
check "unregister" [ "$(rc unregister)" = 0 ]
run unregister2 unregister
check "unregister twice fails" [ "$(rc unregister2)" = 1 ]

if [ "$fails" -ne 0 ]; then
  echo "$fails check(s) failed; outputs in $work"
  exit 1
fi
echo "all checks passed"
