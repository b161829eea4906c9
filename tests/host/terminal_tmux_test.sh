#!/bin/sh
# raydemo in a terminal: a tmux pane on a server of this test's own. Checks that the pane
# shows 24-bit colour cells (256 colours without COLORTERM), that the picture is refitted
# when the pane changes size, and, for each way a run ends (Esc; Ctrl+C, SIGTERM, SIGHUP
# before the render or while the picture is shown; a second signal; Ctrl+Z then continue),
# the exit code, whether the capture was written, and that the terminal is given back as it
# was (stty settings, main screen, cursor shown). The stages are reached with a build of
# the demo that stops itself where RAYDEMO_PAUSE_AT says. Exit 77: skipped (no tmux).
set -u

raydemo=${1:?usage: terminal_tmux_test.sh RAYDEMO RAYDEMO_PAUSED}
paused=${2:?usage: terminal_tmux_test.sh RAYDEMO RAYDEMO_PAUSED}
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
[ -x "$raydemo" ] && [ -x "$paused" ] || { echo "no raydemo at $raydemo or $paused"; exit 77; }

dir=$(mktemp -d)
export XDG_CONFIG_HOME="$dir/no-config"  # never the user's own config file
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

# Starts a pane that runs $2 (COLORTERM=$1, RAYDEMO_PAUSE_AT=$3) and records the
# terminal's settings before and after, the exit code, and raydemo's pid (the sh that
# writes it becomes raydemo through exec). raydemo runs as a shell runs a job: in a process
# group of its own that has the terminal, so that Ctrl+C and Ctrl+Z reach it alone (and
# the kernel lets Ctrl+Z stop it: a group without a parent outside it may not be stopped).
runs=0
start() {
    cat >"$dir/run.sh" <<EOF
stty -g >"$dir/before"
COLORTERM=$1 RAYDEMO_PAUSE_AT=$3 perl -MPOSIX -e '
    \$SIG{TTOU} = "IGNORE";
    my \$job = fork;
    if (\$job == 0) { setpgid(0, 0); tcsetpgrp(0, \$\$); exec @ARGV; exit 127 }
    setpgid(\$job, \$job);
    tcsetpgrp(0, \$job);
    waitpid(\$job, 0);
    my \$status = \$?;
    tcsetpgrp(0, getpgrp());
    exit(\$status & 127 ? 128 + (\$status & 127) : \$status >> 8);
' sh -c 'echo \$\$ >"$dir/pid"; exec "\$0" --display=terminal --capture="$dir/capture.png"' "$2"
echo \$? >"$dir/rc"
stty -g >"$dir/after"
exec sleep 60
EOF
    rm -f "$dir/before" "$dir/after" "$dir/rc" "$dir/pid" "$dir/capture.png"
    [ -n "$socket" ] && t kill-server >/dev/null 2>&1
    runs=$((runs + 1))
    socket="raydemo-test-$$-$runs"  # a server per run
    t new-session -d -s test -x 100 -y 30 "sh $dir/run.sh" || fail "tmux did not start"
    wait_for '[ -s "$dir/pid" ]' 100 || fail "raydemo did not start"
    pid=$(cat "$dir/pid")
}

stopped() { grep -q '^State:[[:space:]]*T' "/proc/$pid/status" 2>/dev/null; }
# A colour other than black: the picture, not just the cleared screen.
lit='8;2;([1-9][0-9]*;[0-9]+;[0-9]+|0;[1-9][0-9]*;[0-9]+|0;0;[1-9][0-9]*)m'
shows_picture() { t capture-pane -e -p -t test | grep -Eq "4$lit"; }
# The terminal as raydemo found it: stty settings, main screen, cursor shown.
given_back() {
    [ "$(stty -g <"$(t display-message -p -t test '#{pane_tty}')")" = "$(cat "$dir/before")" ] ||
        fail "stty settings changed ($1)"
    [ "$(t display-message -p -t test '#{alternate_on}')" = 0 ] || fail "still on the alternate screen ($1)"
    [ "$(t display-message -p -t test '#{cursor_flag}')" = 1 ] || fail "cursor hidden ($1)"
}
# Waits for the end; $1 what ended it, $2 the exit code, $3 yes/no: a capture written.
ended() {
    wait_for '[ -s "$dir/after" ]' 600 || fail "raydemo did not end ($1)"
    rc=$(cat "$dir/rc")
    [ "$rc" = "$2" ] || fail "exit code $rc after $1, expected $2"
    cmp -s "$dir/before" "$dir/after" || fail "stty settings changed after $1"
    given_back "$1"
    if [ "$3" = yes ]; then
        [ -s "$dir/capture.png" ] || fail "no capture after $1"
    else
        [ ! -e "$dir/capture.png" ] || fail "a capture after $1"
    fi
    echo "ok: $1, exit code $rc, capture $3, terminal given back"
}

# Esc, after a refit: 40 x 30 cells hold the 4:3 picture 40 cells wide and 15 rows high,
# centred, so the top rows turn black.
start truecolor "$raydemo" ""
wait_for shows_picture 300 || fail "no 24-bit colour cells in the pane"
t capture-pane -e -p -t test | grep -Eq "3$lit" || fail "no 24-bit foreground colours"
[ "$(t display-message -p -t test '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
t resize-window -t test -x 40 -y 30
wait_for '! t capture-pane -e -p -t test -S 0 -E 3 | grep -Eq "[34]$lit"' 50 ||
    fail "not refitted to 40 x 30"
t capture-pane -e -p -t test -S 14 -E 15 | grep -Eq "4$lit" || fail "no picture after the refit"
t send-keys -t test Escape
ended esc 0 yes

# Signals while the demo is stopped at a stage, delivered as it continues. The first stop
# signal types Esc: the demo ends in its own order and the capture is written. A second
# one ends the process by that signal at once.
while read -r how stage code capture; do
    start truecolor "$paused" "$stage"
    wait_for stopped 300 || fail "raydemo did not reach the $stage stage"
    case $how in
    ctrl-c) t send-keys -t test C-c ;;  # the terminal's interrupt key: SIGINT
    int+term) kill -INT "$pid"; kill -TERM "$pid" ;;
    *) kill "-$(echo "$how" | tr a-z A-Z)" "$pid" ;;
    esac
    kill -CONT "$pid"
    ended "$how at $stage" "$code" "$capture"
done <<EOF
ctrl-c render 0 yes
ctrl-c present 0 yes
term present 0 yes
hup present 0 yes
int+term render 143 no
EOF

# Ctrl+Z: the terminal is given back before the process stops; continued, it is taken
# again (raw: Esc alone ends the demo) and the picture drawn anew.
start truecolor "$paused" present
wait_for stopped 300 || fail "raydemo did not reach the present stage"
kill -CONT "$pid"
wait_for shows_picture 300 || fail "no picture before Ctrl+Z"
t send-keys -t test C-z
wait_for stopped 100 || fail "Ctrl+Z did not stop raydemo"
given_back "while stopped by Ctrl+Z"
kill -CONT "$pid"
wait_for '[ "$(t display-message -p -t test "#{alternate_on}")" = 1 ]' 100 ||
    fail "the terminal was not taken again after continuing"
wait_for shows_picture 100 || fail "the picture was not drawn again after continuing"
t send-keys -t test Escape
ended "esc after ctrl-z and continue" 0 yes

# Without COLORTERM saying truecolor: the 256-colour palette.
start "" "$raydemo" ""
wait_for 't capture-pane -e -p -t test | grep -Eq "48;5;(1[7-9]|[2-9][0-9]|1[0-9][0-9]|2[0-5][0-9])m"' 300 ||
    fail "no 256-colour cells in the pane"
t capture-pane -e -p -t test | grep -q "8;2;" && fail "24-bit colour without COLORTERM"
t send-keys -t test Escape
ended "esc, 256 colours" 0 yes
exit 0
