#!/usr/bin/env bash
# A private PostgreSQL 15 server for the test suite, kept in a scratch folder.
#
#   scripts/pg-test-server.sh start DIR   creates the cluster in DIR when missing, starts it on a
#                                         socket in DIR and a free loopback port, makes the test
#                                         role and database, and prints the export lines:
#                                           eval "$(scripts/pg-test-server.sh start /tmp/kv-pg)"
#   scripts/pg-test-server.sh stop DIR    stops the server of DIR by its pid
#
# initdb refuses to run as root: under root the cluster belongs to the "postgres" account (DIR is
# given to it, so every folder above DIR must be open to that account, as /tmp is). Any other
# user runs the cluster as itself. PG_BINDIR overrides where the server programs are found.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
command=$1
dir=$2

bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
if [ ! -x "$bindir/initdb" ]; then
    if command -v pg_config >/dev/null 2>&1 && [ -x "$(pg_config --bindir)/initdb" ]; then
        bindir=$(pg_config --bindir)
    else
        echo "$0: no PostgreSQL server programs in $bindir (apt-get install -y postgresql)" >&2
        exit 1
    fi
fi

admin=kv_admin
role=kv_test
database=kv_test

# Runs a command as the account that owns the cluster.
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

server_pid() {
    local pidfile=$dir/data/postmaster.pid
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(head -n 1 "$pidfile")
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if server_pid >/dev/null; then
        cat "$dir/env" # already running: the same settings again
        return
    fi
    if [ "$(id -u)" = 0 ]; then
        chown postgres: "$dir"
        if ! runuser -u postgres -- test -w "$dir"; then
            echo "$0: the postgres account cannot reach $dir; use a folder under /tmp" >&2
            exit 1
        fi
    fi
    cd "$dir" # the owner account may not be able to enter the caller's folder

    if [ ! -f "$dir/data/PG_VERSION" ]; then
        # Only the local socket trusts the administrator, and only its owner can open it; TCP
        # clients give a password.
        as_owner "$bindir/initdb" -D "$dir/data" -U "$admin" -E UTF8 --no-locale \
            --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 || {
            cat "$dir/initdb.log" >&2
            exit 1
        }
    fi

    # A scratch server: durability buys nothing here.
    local port started=0
    for _ in $(seq 1 20); do
        port=$((20000 + RANDOM % 30000))
        port_in_use "$port" && continue
        as_owner truncate -s 0 "$dir/server.log"
        if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-p $port -k $dir -c unix_socket_permissions=0700 -h 127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null; then
            started=1
            break
        fi
        # Only a port taken meanwhile is worth another try.
        grep -q "could not bind\|Address already in use" "$dir/server.log" || break
    done
    if [ "$started" != 1 ]; then
        # The caller's scratch folder may go with this process: the server's own words go to stderr.
        echo "$0: the server did not start:" >&2
        tail -n 20 "$dir/server.log" >&2 || true
        exit 1
    fi

    local password
    password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    local psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U "$admin" -d postgres)
    if [ "$("${psql[@]}" -tAc "select 1 from pg_roles where rolname = '$role'")" != 1 ]; then
        "${psql[@]}" -c "create role $role login password '$password'"
    else
        "${psql[@]}" -c "alter role $role password '$password'"
    fi
    if [ "$("${psql[@]}" -tAc "select 1 from pg_database where datname = '$database'")" != 1 ]; then
        "${psql[@]}" -c "create database $database owner $role"
    fi

    # Connections configured without a password (database aliases) find it where libpq looks.
    (umask 077 && echo "127.0.0.1:$port:$database:$role:$password" >"$dir/pgpass")
    cat >"$dir/env" <<EOF
export KV_TEST_PG_HOST=127.0.0.1 KV_TEST_PG_PORT=$port KV_TEST_PG_USER=$role KV_TEST_PG_PASSWORD=$password KV_TEST_PG_DATABASE=$database PGPASSFILE=$dir/pgpass
EOF
    chmod 600 "$dir/env"
    cat "$dir/env"
}

stop() {
    [ -d "$dir" ] || return 0
    local pid
    pid=$(server_pid) || return 0
    kill -INT "$pid" # fast shutdown: open test sessions are ended
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "$0: server $pid did not stop" >&2
    exit 1
}

case "$command" in
start) start ;;
stop) stop ;;
*) usage ;;
esac
