#!/bin/sh
# raydemo in a terminal: a tmux pane on a server of this test's own. Checks that the pane
# shows 24-bit colour cells (256 colours without COLORTERM), that Esc ends the program
# with exit code 0, that the picture is refitted when the pane changes size, and that the
# terminal is given back as it was (stty settings, main screen, cursor shown) after Esc,
# Ctrl+C, SIGTERM and SIGHUP. Exit 77: skipped (no tmux, or no raydemo).
set -u

raydemo=${1:?usage: terminal_tmux_test.sh RAYDEMO}
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
[ -x "$raydemo" ] || { echo "no raydemo at $raydemo"; exit 77; }

dir=$(mktemp -d)
socket=
t() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    [ -n "$socket" ] && t kill-server >/dev/null 2>&1
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- pane:"
    t capture-pane -p -t test 2>/dev/null | head -40
    exit 1
}

# Waits (up to $2 tenths of a second) until the shell command $1 succeeds.
wait_for() {
    n=0
    while ! eval "$1"; do
        n=$((n + 1))
        [ "$n" -ge "$2" ] && return 1
        sleep 0.1
    done
}

# The pane runs this: the terminal's settings before and after, raydemo's exit code, and
# raydemo's pid (the sh that writes it becomes raydemo through exec). $1: COLORTERM.
write_run_script() {
    # The trap keeps this sh alive through Ctrl+C (a trap, unlike an ignored signal, is
    # not handed on to raydemo).
    cat >"$dir/run.sh" <<EOF
trap : INT
stty -g >"$dir/before"
COLORTERM=$1 sh -c 'echo \$\$ >"$dir/pid"; exec "\$0" --display=terminal' "$raydemo"
echo \$? >"$dir/rc"
stty -g >"$dir/after"
exec sleep 60
EOF
}

# One run: $1 how to end it (esc or term), $2 the exit code expected.
run() {
    write_run_script truecolor
    rm -f "$dir/before" "$dir/after" "$dir/rc" "$dir/pid"
    [ -n "$socket" ] && t kill-server >/dev/null 2>&1
    socket="raydemo-test-$$-$1"  # a server per run
    t new-session -d -s test -x 100 -y 30 "sh $dir/run.sh" || fail "tmux did not start"
    wait_for '[ -s "$dir/pid" ]' 100 || fail "raydemo did not start"
    # A colour other than black: the picture, not just the cleared screen.
    lit='8;2;([1-9][0-9]*;[0-9]+;[0-9]+|0;[1-9][0-9]*;[0-9]+|0;0;[1-9][0-9]*)m'
    wait_for 't capture-pane -e -p -t test | grep -Eq "4$lit"' 300 ||
        fail "no 24-bit colour cells in the pane"
    t capture-pane -e -p -t test | grep -Eq "3$lit" || fail "no 24-bit foreground colours"
    [ "$(t display-message -p -t test '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"

    # Refitted to a new size: 40 x 30 cells hold the 4:3 picture 40 cells wide and 15
    # rows high, centred, so the top rows turn black.
    if [ "$1" = esc ]; then
        t resize-window -t test -x 40 -y 30
        wait_for '! t capture-pane -e -p -t test -S 0 -E 3 | grep -Eq "[34]$lit"' 50 ||
            fail "not refitted to 40 x 30"
        t capture-pane -e -p -t test -S 14 -E 15 | grep -Eq "4$lit" || fail "no picture after the refit"
    fi

    case $1 in
    esc) t send-keys -t test Escape ;;
    ctrl-c) t send-keys -t test C-c ;;  # the terminal's interrupt key: SIGINT
    term) kill -TERM "$(cat "$dir/pid")" ;;
    hup) kill -HUP "$(cat "$dir/pid")" ;;
    esac
    wait_for '[ -s "$dir/after" ]' 600 || fail "raydemo did not end ($1)"
    rc=$(cat "$dir/rc")
    [ "$rc" = "$2" ] || fail "exit code $rc after $1, expected $2"
    cmp -s "$dir/before" "$dir/after" || fail "stty settings changed after $1: $(cat "$dir/before") -> $(cat "$dir/after")"
    [ "$(t display-message -p -t test '#{alternate_on}')" = 0 ] || fail "still on the alternate screen after $1"
    [ "$(t display-message -p -t test '#{cursor_flag}')" = 1 ] || fail "cursor hidden after $1"
    echo "ok: $1, exit code $rc, terminal given back"
}

run esc 0
run ctrl-c 130
run term 143
run hup 129

# Without COLORTERM saying truecolor: the 256-colour palette.
write_run_script ""
rm -f "$dir/after" "$dir/pid"
t kill-server >/dev/null 2>&1
socket="raydemo-test-$$-256"
t new-session -d -s test -x 100 -y 30 "sh $dir/run.sh" || fail "tmux did not start"
wait_for 't capture-pane -e -p -t test | grep -Eq "48;5;(1[7-9]|[2-9][0-9]|1[0-9][0-9]|2[0-5][0-9])m"' 300 ||
    fail "no 256-colour cells in the pane"
t capture-pane -e -p -t test | grep -q "8;2;" && fail "24-bit colour without COLORTERM"
t send-keys -t test Escape
wait_for '[ -s "$dir/after" ]' 600 || fail "raydemo did not end (256 colours)"
echo "ok: 256 colours"
exit 0
