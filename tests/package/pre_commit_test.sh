#!/bin/sh
# The hooks of .pre-commit-hooks.yaml, run by Debian's pre-commit in a
# throwaway git repository that takes this checkout, at its last commit, as
# its hook repository: blankfill-check fails and names the files with tabs;
# the first `pre-commit run --all-files` converts them and fails, the files
# being modified; the second passes. The files a walk keeps are kept from
# pre-commit's list too: one of no known format, one whose .gitattributes
# say -blankfill, and one that the project's `exclude:` holds back.
# Usage: pre_commit_test.sh SOURCE_DIR PROGRAM_DIR (the folder of the built
# blankfill). Exit 77: skipped.
set -eu
source_dir=$1
program_dir=$2
command -v pre-commit >/dev/null || { echo "pre-commit is not installed"; exit 77; }
rev=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null) || { echo "$source_dir is no git checkout"; exit 77; }
if ! git -C "$source_dir" cat-file -e "$rev:.pre-commit-hooks.yaml" 2>/dev/null; then
  echo "the last commit of $source_dir has no .pre-commit-hooks.yaml"; exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" PRE_COMMIT_HOME="$work/cache" PATH="$program_dir:$PATH"
export GIT_CONFIG_NOSYSTEM=1
mkdir -p "$HOME" "$work/repo/src" "$work/repo/tests/pr" "$work/repo/regression" "$work/repo/vendor"
cd "$work/repo"
git init -q
printf 'int\tx;\n' > src/a.c
printf 'a\tb\n' > tests/pr/3a2l17-FF
printf 'int\ty;\n' > regression/expected.c
printf 'int\tz;\n' > vendor/lib.c
printf 'regression/** -blankfill\n' > .gitattributes
printf 'no tabs\n' > src/clean.c
printf 'all:\n\ttrue\n' > Makefile
printf '\tindented\n' > 'name with space.txt'
cat > .pre-commit-config.yaml <<YAML
exclude: ^vendor/
repos:
  - repo: $source_dir
    rev: $rev
    hooks:
      - id: blankfill
      - id: blankfill-check
YAML
git add .

fail() { echo "FAILED: $*"; exit 1; }

if pre-commit run blankfill-check --all-files > "$work/check.out" 2>&1; then
  cat "$work/check.out"; fail "blankfill-check passed on files with tabs"
fi
grep -q 'src/a.c' "$work/check.out" || { cat "$work/check.out"; fail "blankfill-check did not name src/a.c"; }
grep -q 'name with space.txt' "$work/check.out" || { cat "$work/check.out"; fail "blankfill-check did not name the file with a space"; }
[ "$(cat src/a.c)" = "$(printf 'int\tx;')" ] || fail "blankfill-check changed src/a.c"

if pre-commit run --all-files > "$work/first.out" 2>&1; then
  cat "$work/first.out"; fail "the first run passed"
fi
grep -q 'files were modified by this hook' "$work/first.out" || { cat "$work/first.out"; fail "the first run did not modify the files"; }
[ "$(cat src/a.c)" = "int  x;" ] || fail "src/a.c was not converted: $(cat src/a.c)"
[ "$(cat 'name with space.txt')" = "  indented" ] || fail "the file with a space was not converted"
[ "$(cat Makefile)" = "$(printf 'all:\n\ttrue')" ] || fail "the Makefile was changed"
[ "$(cat tests/pr/3a2l17-FF)" = "$(printf 'a\tb')" ] || fail "the file of no known format was changed"
[ "$(cat regression/expected.c)" = "$(printf 'int\ty;')" ] || fail "the file marked -blankfill was changed"
[ "$(cat vendor/lib.c)" = "$(printf 'int\tz;')" ] || fail "the file pre-commit's exclude holds back was changed"
left=$(git status --porcelain --untracked-files=all | grep '^??' || true)
[ -z "$left" ] || fail "left in the tree: $left"

pre-commit run --all-files > "$work/second.out" 2>&1 || { cat "$work/second.out"; fail "the second run failed"; }
echo "pre-commit: blankfill-check failed, the first run converted, the second passed"
