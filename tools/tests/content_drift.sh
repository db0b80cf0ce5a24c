#!/bin/sh
# Regenerates content/ in a temporary copy of the checkout, with the library builder just built
# as the generator's judge, and fails on any difference from the files in the checkout: the
# generated courses, the pronunciation table and the two word lists the generator writes.
# Usage: content_drift.sh SOURCE_DIR LIBRARY_BUILDER NODE
set -eu
src=$1
builder=$2
node=$3
wordlists=$src/tools/wordlists
if [ ! -f "$wordlists/node_modules/.package-lock.json" ]; then
  echo "content drift: the generator's npm packages are missing in $wordlists/node_modules;" \
    "run scripts/setup (npm ci there)" >&2
  exit 1
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/content-drift.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tools/wordlists"
cp -R "$src/content" "$tmp/content"
tar -C "$wordlists" --exclude=./node_modules -cf - . | tar -C "$tmp/tools/wordlists" -xf -
ln -s "$wordlists/node_modules" "$tmp/tools/wordlists/node_modules"

if ! "$node" "$tmp/tools/wordlists/generate.mjs" --builder "$builder" >"$tmp/review.txt" 2>&1; then
  cat "$tmp/review.txt" >&2
  echo "content drift: the generator failed" >&2
  exit 1
fi

status=0
differing=$(diff -rq "$src/content" "$tmp/content" || true)
for list in offensive.txt american_spellings.txt; do
  if ! cmp -s "$wordlists/$list" "$tmp/tools/wordlists/$list"; then
    differing="$differing
Files $wordlists/$list and $tmp/tools/wordlists/$list differ"
  fi
done
if [ -n "$(printf '%s' "$differing" | tr -d '\n')" ]; then
  echo "content drift: the committed files differ from what the generator makes of them:" >&2
  printf '%s\n' "$differing" | sed '/^$/d' >&2
  echo "the first differences:" >&2
  diff -ru "$src/content" "$tmp/content" | head -n 60 >&2 || true
  echo "regenerate with: cmake --build build --target regenerate_content" >&2
  status=1
fi
exit $status
