#!/bin/sh
# A private print spooler for the printer tests: its own configuration,
# spool and socket in one folder, with a PDF queue "doxpdf".
#
#   cups-test.sh start DIR        start cupsd on DIR/cups.sock, add the queue
#   cups-test.sh wait DIR JOB     wait (up to 90 s) until job JOB has completed
#   cups-test.sh pdf DIR JOB      print the path of the PDF written for JOB
#   cups-test.sh stop DIR         stop that cupsd
#
# start exits with 77 and a reason on stderr when this machine cannot run
# the spooler (not root, programs missing); any other failure exits 1.
# Clients reach the spooler with CUPS_SERVER=DIR/cups.sock.
set -u

PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
BACKEND=/usr/lib/cups/backend/cups-pdf
QUEUE=doxpdf

cannot() {
    echo "cups-test: $*" >&2
    exit 77
}
fail() {
    echo "cups-test: $*" >&2
    exit 1
}

start() {
    dir=$1
    [ "$(id -u)" = 0 ] || cannot "cupsd must run as root to start the cups-pdf backend"
    for prog in cupsd lpadmin lpstat lp pdfinfo; do
        command -v "$prog" >/dev/null 2>&1 || cannot "$prog not installed (packages cups, poppler-utils)"
    done
    [ -x "$BACKEND" ] && [ -f "$PPD" ] || cannot "cups-pdf not installed (package printer-driver-cups-pdf)"

    mkdir -p "$dir/conf" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" || fail "cannot make $dir"
    # The filters run as lp and read the spooled files in place.
    chmod 0755 "$dir"
    cat >"$dir/conf/cupsd.conf" <<EOF
Listen $dir/cups.sock
LogLevel info
PreserveJobFiles Yes
PreserveJobHistory Yes
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF
    # cupsd refuses to run its filters as root.
    cat >"$dir/conf/cups-files.conf" <<EOF
User lp
Group lp
SystemGroup root
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
EOF
    # Job numbers start from a number of this run, so that the PDF names
    # (which carry the job number) of two runs never meet.
    printf '# Job cache file for CUPS\nNextJobId %d\n' $(( ($$ % 50000) + 1000 )) >"$dir/cache/job.cache"
    touch "$dir/started"

    cupsd -t -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >"$dir/log/check" 2>&1 ||
        cannot "cupsd rejects its configuration: $(cat "$dir/log/check")"
    cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" </dev/null >"$dir/log/stdout" 2>&1 &
    echo $! >"$dir/cupsd.pid"

    export CUPS_SERVER="$dir/cups.sock"
    tries=0
    until lpstat -r 2>/dev/null | grep -q 'is running'; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            cannot "cupsd did not start: $(tail -n 5 "$dir/log/stdout" "$dir/log/error_log" 2>/dev/null)"
        fi
        sleep 0.1
    done
    lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P "$PPD" >"$dir/log/lpadmin" 2>&1 ||
        fail "lpadmin: $(cat "$dir/log/lpadmin")"
}

wait_job() {
    dir=$1 job=$2
    tries=0
    while [ $tries -lt 900 ]; do
        grep -q "\[Job $job\] Job completed\." "$dir/log/error_log" 2>/dev/null && exit 0
        if grep -qE "\[Job $job\] .*(aborted|canceled|stopped)" "$dir/log/error_log" 2>/dev/null; then
            fail "job $job did not complete: $(grep "\[Job $job\]" "$dir/log/error_log" | tail -n 5)"
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    fail "job $job still not completed"
}

# cups-pdf writes where its configuration says (Out, by default ${HOME}/PDF
# of the job's owner), naming the file after the job's title and number.
pdf_path() {
    dir=$1 job=$2
    user=$(id -un)
    home=$(getent passwd "$user" | cut -d: -f6)
    out=$(sed -n 's/^[[:space:]]*Out[[:space:]]\{1,\}//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
    [ -n "$out" ] || out='${HOME}/PDF'
    out=$(printf '%s' "$out" | sed -e "s|\${HOME}|$home|g" -e "s|\${USER}|$user|g")
    found=$(find "$out" -maxdepth 1 -name "*job_${job}*.pdf" -newer "$dir/started" 2>/dev/null | head -n 1)
    [ -n "$found" ] || fail "no PDF for job $job in $out"
    printf '%s\n' "$found"
}

stop() {
    dir=$1
    [ -f "$dir/cupsd.pid" ] || exit 0
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || exit 0
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    rm -f "$dir/cupsd.pid"
}

[ $# -ge 2 ] || fail "usage: $0 start|wait|pdf|stop DIR [JOB]"
case $1 in
start) start "$2" ;;
wait) [ $# -eq 3 ] || fail "wait needs a job number"; wait_job "$2" "$3" ;;
pdf) [ $# -eq 3 ] || fail "pdf needs a job number"; pdf_path "$2" "$3" ;;
stop) stop "$2" ;;
*) fail "unknown command $1" ;;
esac
