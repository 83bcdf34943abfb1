#!/usr/bin/env bash
# Runs one NUnit console run and ends its process once the tests are done.
#
#   nunit.sh NUNIT-CONSOLE ARG...
#
# The runner now and then never exits after printing its summary: Mono's shutdown waits for
# one of the runner's own threads, which stays blocked in a socket accept (a race of its own,
# seen only on a busy machine). The tests' outcome is in the summary by then, so a runner still
# there GRACE_S seconds after it is ended, and the status is the summary's.
set -u
grace_s=${VESKA_NUNIT_GRACE_S:-15}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$@" >"$out" 2>&1 &
runner=$!
tail -n +1 -s 0.1 -f --pid="$runner" "$out" &
shown=$!

summary_since=0
while kill -0 "$runner" 2>/dev/null; do
  sleep 0.2
  if [ "$summary_since" -eq 0 ]; then
    grep -q '^Tests run: ' "$out" && summary_since=$SECONDS
  elif [ $((SECONDS - summary_since)) -ge "$grace_s" ]; then
    kill -KILL "$runner" 2>/dev/null
    wait "$runner" 2>/dev/null
    wait "$shown"
    echo "nunit.sh: the runner was still there ${grace_s} s after its summary; ended"
    # The runner's status is its number of errors and failures.
    line=$(grep -m 1 '^Tests run: ' "$out")
    errors=$(sed -n 's/.* Errors: \([0-9]*\),.*/\1/p' <<<"$line")
    failures=$(sed -n 's/.* Failures: \([0-9]*\),.*/\1/p' <<<"$line")
    [ "${errors:-1}" = 0 ] && [ "${failures:-1}" = 0 ] && exit 0
    exit 1
  fi
done
wait "$runner"
status=$?
wait "$shown"
exit "$status"
