#!/usr/bin/env bash
# Checks that the domain folders inside engine/ and render/ form layers: no folder includes a
# folder that includes it back, directly or through others. Prints each offending include and
# exits non-zero when there is one.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# "from-folder to-folder file" for every include of our own headers between two folders.
edges=$(grep -rHo '^#include "\(engine\|render\)/[A-Za-z0-9_]*/[A-Za-z0-9_]*\.h"' engine render \
        | sed -E 's|^([a-z]+/[a-z0-9]+)/[^:]*:#include "([a-z]+/[a-z0-9]+)/.*$|\1 \2 &|' \
        | awk '$1 != $2')

# Folder graph, then a depth-first search for a path back to the starting folder.
status=0
folders=$(printf '%s\n' "$edges" | awk '{print $1; print $2}' | sort -u)
reaches() { # reaches FROM TO: is TO reachable from FROM?
  local seen=" $1 " frontier="$1" next f g
  while [ -n "$frontier" ]; do
    next=""
    for f in $frontier; do
      for g in $(printf '%s\n' "$edges" | awk -v f="$f" '$1 == f {print $2}' | sort -u); do
        [ "$g" = "$2" ] && return 0
        case "$seen" in *" $g "*) ;; *) seen="$seen$g "; next="$next $g";; esac
      done
    done
    frontier="$next"
  done
  return 1
}
while read -r from to rest; do
  [ -z "$from" ] && continue
  if reaches "$to" "$from"; then
    echo "upward include: $rest (and $to reaches $from)"
    status=1
  fi
done <<< "$edges"
[ $status -eq 0 ] && echo "layers: $(echo "$folders" | wc -l) folders, no folder includes one that includes it back"
exit $status
