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
check "rejected conditions message" grep -qxF "veltrane: no strand concentration: --oligo must be above 0" "$work/noolig.err"
run nosalt tm --na 0 "$s1" "$s1"
check "no salt: the program's own sentence, one line" diff <(printf 'veltrane: no Na+ and no Mg2+: one of them is needed\n') "$work/nosalt.err"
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

# Batch mode: malformed lines give a row with valid 0 and a message, the run goes on; a line
# id<TAB>strand pairs the strand with its perfect complement; every row not valid says why.
run batch tm --batch "$data/batch_small.tsv"
check "batch exit status" [ "$(rc batch)" = 0 ]
check "batch table" diff "$data/batch_small.expected" "$work/batch.out"
check "batch malformed message" grep -qx "veltrane: line 11: expected id<TAB>strand or id<TAB>strand 1<TAB>strand 2" "$work/batch.err"
check "batch length message" grep -qx "veltrane: line 10: the two strands differ in length" "$work/batch.err"
check "batch and single agree" [ "$(awk -F'\t' '$1 == "perfect25" { print $9 }' "$work/batch.out")" = "$(tm_of single)" ]
"$prog" tm --batch - <"$data/batch_small.tsv" >"$work/stdin.out" 2>/dev/null
check "batch from standard input" diff "$work/batch.out" "$work/stdin.out"

run unregister unregister
check "unregister" [ "$(rc unregister)" = 0 ]
run unregister2 unregister
check "unregister twice fails" [ "$(rc unregister2)" = 1 ]

if [ "$fails" -ne 0 ]; then
  echo "$fails check(s) failed; outputs in $work"
  exit 1
fi
echo "all checks passed"
