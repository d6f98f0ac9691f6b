#!/usr/bin/env bash
# The README and the pages under docs/: every page longer than two screens
# (100 lines) opens with a table of contents that links every section (## heading)
# by its anchor, and every relative link and picture names a file that exists.
#   check_pages.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
failed=0
anchor() { # GitHub's anchor of a heading
  printf '%s' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9_ -]//g; s/ /-/g'
}
for page in README.md docs/*.md; do
  dir=$(dirname "$page")
  if [ "$(wc -l <"$page")" -gt 100 ]; then
    if ! grep -q '^## Contents$' "$page"; then
      echo "$page: longer than two screens and without a table of contents"; failed=1
    fi
    while IFS= read -r heading; do
      [ "$heading" = Contents ] && continue
      grep -qF -- "](#$(anchor "$heading"))" "$page" ||
        { echo "$page: the contents do not link the section \"$heading\""; failed=1; }
    done < <(sed -n 's/^## //p' "$page")
  fi
  while IFS= read -r target; do
    case "$target" in http*|\#*|mailto:*) continue ;; esac
    [ -e "$dir/${target%%#*}" ] || { echo "$page: links to $target, which does not exist"; failed=1; }
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//')
done
exit $failed
