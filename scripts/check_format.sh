#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the project's .clang-format (clang-format 14, as
# Debian 12 ships it; other versions format some constructs differently).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "Formatting: every C++ file follows .clang-format"
