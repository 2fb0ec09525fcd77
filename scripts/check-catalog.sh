#!/usr/bin/env bash
# Every page and command row of the catalog names the module file that holds its handler:
# the file must exist and define the handler. Prints every row that names another file.
set -u
cd "$(dirname "$0")/../src" || exit 2
status=0
rows=0
while IFS=$'\t' read -r handler module; do
  rows=$((rows + 1))
  if [ ! -f "$module" ]; then
    echo "catalog: $handler names $module, which does not exist"; status=1
  elif ! grep -qE "^(PageAnswer|Outcome) $handler\((PageCall|const CommandLine)" "$module"; then
    echo "catalog: $handler is not defined in $module"; status=1
  fi
done < <(grep -hoE '\{"[^"]*", [^{}]*\b[A-Z][A-Za-z]+, "[a-z]+/[a-z_]+\.cpp"' catalog/page_table.cpp catalog/command_table.cpp |
         sed -E 's/.*, ([A-Z][A-Za-z]+), "([^"]+)"$/\1\t\2/')
[ "$rows" -gt 0 ] || { echo "catalog: no rows found"; exit 1; }
if [ $status -eq 0 ]; then echo "catalog: $rows rows, each in the module it names"; fi
exit $status
