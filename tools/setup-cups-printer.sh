#!/usr/bin/env bash
# Sets up a print spooler for the tests: starts the CUPS scheduler when none
# runs (as root, without systemd) and adds the cups-pdf queue "Pictavon-PDF",
# whose jobs come out as PDF files in /var/spool/pictavon-pdf. It never fails
# its caller: where the spooler cannot be set up it says why, and the spooler
# test skips with its own reason.
set -u
QUEUE=Pictavon-PDF
INSTANCE=pictavon
OUT=/var/spool/pictavon-pdf
CONF=/etc/cups/cups-pdf-$INSTANCE.conf

say() { echo "setup-cups-printer: $*"; }

for tool in cupsd lpadmin lpstat; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
        say "$tool not installed (packages cups, printer-driver-cups-pdf); no spooler for the tests"
        exit 0
    fi
done
PATH=$PATH:/usr/sbin

scheduler_running() { lpstat -r 2>/dev/null | grep -q "is running"; }

if ! scheduler_running; then
    if [ "$(id -u)" -ne 0 ]; then
        say "the CUPS scheduler is not running and only root may start it here"
        exit 0
    fi
    mkdir -p /run/cups /var/spool/cups /var/cache/cups /var/log/cups
    if ! cupsd >/dev/null 2>&1; then
        say "cupsd would not start"
        exit 0
    fi
    for _ in $(seq 1 50); do
        scheduler_running && break
        sleep 0.2
    done
    if ! scheduler_running; then
        say "cupsd started but does not answer"
        exit 0
    fi
    say "started cupsd"
fi

if lpstat -p "$QUEUE" >/dev/null 2>&1 && [ -f "$CONF" ]; then
    say "queue $QUEUE ready, PDF files in $OUT"
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    say "queue $QUEUE is missing and only root may add it here"
    exit 0
fi
if [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
    say "the cups-pdf backend is not installed (package printer-driver-cups-pdf)"
    exit 0
fi

mkdir -p "$OUT"
chmod 1777 "$OUT"
cat >"$CONF" <<CONFEOF
# cups-pdf instance for Pictavon's spooler test (queue $QUEUE)
Out $OUT
AnonDirName $OUT
Label 1
UserUMask 0000
Grp lp
CONFEOF

ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
if [ -z "$ppd" ]; then
    say "no cups-pdf driver found by lpinfo"
    exit 0
fi
if ! lpadmin -p "$QUEUE" -E -v "cups-pdf:/$INSTANCE" -m "$ppd" -o printer-error-policy=abort-job 2>&1; then
    say "lpadmin could not add the queue $QUEUE"
    exit 0
fi
cupsenable "$QUEUE" 2>/dev/null
cupsaccept "$QUEUE" 2>/dev/null
say "queue $QUEUE ready, PDF files in $OUT"
