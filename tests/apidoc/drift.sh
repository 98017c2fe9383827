#!/bin/sh
# drift.sh VOZE SRC: generates the reference into a scratch folder and fails
# when the checked-in docs/api/*.md or docs/annotations/ differ from it.
voze=$1
src=$2
out="${VOZE_TEST_TMP:?}/gen"
"$voze" --headless "$src/scripts/apidoc" --root "$src" --out "$out" || exit 1
rc=0
diff -ru -x data "$src/docs/api" "$out/docs/api" || rc=1
diff -ru "$src/docs/annotations" "$out/docs/annotations" || rc=1
if [ $rc -ne 0 ]; then
  echo "drift.sh: the checked-in reference is not what the runtime and docs/api/data/ give;"
  echo "drift.sh: run 'cmake --build build/release --target apidoc' and commit docs/."
fi
exit $rc
