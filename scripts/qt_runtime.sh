# Sourced by the scripts that run Qt programs (the build runs the tests to list their cases):
# where the session gives no runtime folder, as in containers and CI, Qt gets a private one in
# the build tree instead of warning and making one in /tmp.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/xdg-runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"  # Qt refuses a runtime folder that others can read
  export XDG_RUNTIME_DIR
fi
