#!/bin/sh
# A person's view of telnetd: Debian's telnet client in a 100x30 terminal
# (a tmux pane). The client reports its window size, and the login program, a
# script here, sees that size on its terminal and the name typed at its
# prompt. Run inside tests/tools/isolated: telnetd listens on loopback only
# there. Usage: real_client_test.sh TELNETD
set -eu
telnetd=$1
port=2323
dir=$(mktemp -d /tmp/tarv-test-XXXXXX)
tmux_socket=$dir/tmux
server=

cleanup() {
  tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

screen() { tmux -S "$tmux_socket" capture-pane -p 2>/dev/null || true; }

# Waits up to 5 s for the screen to show the text (trailing blanks are not
# on the screen).
wait_for_screen() {
  deadline=$(($(date +%s) + 5))
  until screen | grep -qF -- "$1"; do
    if [ "$(date +%s)" -gt "$deadline" ]; then
      echo "FAILED: the screen does not show \"$1\". It shows:"
      screen
      echo "telnetd's errors:"
      cat "$dir/err"
      exit 1
    fi
    sleep 0.02
  done
}

cat >"$dir/login" <<'SCRIPT'
#!/bin/sh
printf 'login: '
read user
echo "size: $(stty size)"
echo "user: $user"
exec cat
SCRIPT
chmod 700 "$dir/login"
printf 'TARV unit\n' >"$dir/issue.net"

TELNETD_ISSUE_PATH=$dir/issue.net "$telnetd" -p "$port" -l "$dir/login" >"$dir/out" 2>"$dir/err" &
server=$!
deadline=$(($(date +%s) + 5))
until [ -n "$(ss -Hltn "sport = :$port")" ]; do
  [ "$(date +%s)" -le "$deadline" ] || { echo "FAILED: telnetd does not listen"; cat "$dir/err"; exit 1; }
  sleep 0.02
done

echo 'set -g status off' >"$dir/tmux.conf"
# A port written with a leading "-" makes the client open option negotiation
# as it does on the telnet port, window size included.
tmux -S "$tmux_socket" -f "$dir/tmux.conf" new-session -d -x 100 -y 30 "telnet 127.0.0.1 -- -$port"

wait_for_screen "TARV unit"
wait_for_screen "login:"
tmux -S "$tmux_socket" send-keys operator Enter
wait_for_screen "login: operator"
wait_for_screen "size: 30 100"
wait_for_screen "user: operator"
echo "telnet client: issue shown, echo, window size and input all as expected"
