#!/usr/bin/env bash
# A private CUPS scheduler for the tests: every file it reads or writes lies in one folder, and it
# listens on a domain socket in that folder only, so tests can add queues and change the default
# printer without touching the machine's own printing system.
#
#   scripts/cups-test-server.sh start DIR   starts it and prints the environment for its clients:
#                                            eval "$(scripts/cups-test-server.sh start DIR)"
#   scripts/cups-test-server.sh stop DIR    stops it
#
# The exports point libcups (and so Qt's printer list, lpadmin, lpstat and lpoptions) at the
# private scheduler: CUPS_SERVER is its socket, CUPS_SERVERROOT holds the lpoptions file that
# root's default printer is written to, and HOME holds the one of any other user. They must be in
# the environment before a test program starts its QApplication.
#
# Run as root, the scheduler runs its backends as the user lp: DIR and every folder above it must
# be searchable by lp. A domain socket path holds at most 107 bytes.
set -euo pipefail
# cupsd lives in /usr/sbin, which an ordinary user's PATH lacks on Debian.
PATH=$PATH:/usr/sbin:/sbin

usage()
{
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[[ $# -eq 2 ]] || usage
command=$1
dir=$2

pid_file() { echo "$dir/cupsd.pid"; }

running_pid()
{
    local pid
    [[ -f $(pid_file) ]] || return 1
    pid=$(<"$(pid_file)")
    [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null || return 1
    echo "$pid"
}

print_environment()
{
    echo "export CUPS_SERVER=$dir/run/cups.sock"
    echo "export CUPS_SERVERROOT=$dir/etc"
    echo "export HOME=$dir/home"
}

write_configuration()
{
    local user group system_group
    if [[ $(id -u) -eq 0 ]]; then
        # cupsd refuses to run its backends as root.
        user=lp
        group=lp
        system_group=root
    else
        # A scheduler of an ordinary user runs everything as that user.
        user=$(id -un)
        group=$(id -gn)
        system_group=$group
    fi

    cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
User $user
Group $group
SystemGroup $system_group
LogFileGroup $group
PeerCred off
CreateSelfSignedCerts no
EOF

    # Anyone who can reach the socket may administer the scheduler: only the test's own processes
    # can, through the folder's permissions.
    cat >"$dir/etc/cupsd.conf" <<EOF
Listen $dir/run/cups.sock
LogLevel info
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultShared No
DefaultAuthType None
DefaultPolicy kv-test
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy kv-test>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    AuthType None
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
    chmod 0644 "$dir/etc/cups-files.conf" "$dir/etc/cupsd.conf"
}

start()
{
    if running_pid >/dev/null; then
        print_environment
        return 0
    fi
    command -v cupsd >/dev/null || {
        echo "cupsd is not installed (Debian package cups-daemon)" >&2
        exit 1
    }
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd -P)
    mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state/certs,log,home,run}
    # Only the account that started the scheduler reaches its socket.
    chmod 0700 "$dir/run"
    chmod 0755 "$dir" "$dir"/{etc,etc/ppd,cache,state,log,home}
    if [[ $(id -u) -eq 0 ]]; then
        # The backends, run as lp, read the spooled documents.
        chown root:lp "$dir/spool" "$dir/spool/tmp" "$dir/cache" "$dir/state"
        chmod 0710 "$dir/spool"
        chmod 1770 "$dir/spool/tmp"
        chmod 0770 "$dir/cache"
        chmod 0755 "$dir/state"
        chmod 0511 "$dir/state/certs"
        if command -v runuser >/dev/null && ! runuser -u lp -- test -x "$dir/spool"; then
            echo "the user lp cannot reach $dir/spool: choose a folder whose parents it may search" >&2
            exit 1
        fi
    fi
    rm -f "$dir/run/cups.sock"
    write_configuration

    # Foreground mode keeps the process ours to stop; it runs in the background of this script.
    CUPS_SERVERROOT="$dir/etc" setsid cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
        </dev/null >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$(pid_file)"

    for _ in $(seq 100); do
        if ! running_pid >/dev/null; then
            echo "cupsd stopped at start:" >&2
            cat "$dir/log/cupsd.out" >&2 || true
            tail -n 20 "$dir/log/error_log" >&2 2>/dev/null || true
            exit 1
        fi
        if [[ -S $dir/run/cups.sock ]] &&
            CUPS_SERVER="$dir/run/cups.sock" CUPS_SERVERROOT="$dir/etc" HOME="$dir/home" \
                lpstat -r 2>/dev/null | grep -q "is running"; then
            print_environment
            return 0
        fi
        sleep 0.1
    done
    echo "cupsd did not answer on $dir/run/cups.sock within 10 seconds" >&2
    stop
    exit 1
}

stop()
{
    local pid
    if pid=$(running_pid); then
        kill "$pid"
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    fi
    rm -f "$(pid_file)" "$dir/run/cups.sock"
}

case $command in
start) start ;;
stop) stop ;;
*) usage ;;
esac
