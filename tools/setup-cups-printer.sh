#!/usr/bin/env bash
# Sets up a print spooler for the tests: starts the CUPS scheduler when none
# runs, adds the cups-pdf queue "Pictavon-PDF", whose jobs come out as PDF
# files in /var/spool/pictavon-pdf, and lets the user who runs the tests
# administer print queues (the tests add, stop and delete queues of their own;
# CUPS allows that to the members of its system group, lpadmin on Debian).
#
#   tools/setup-cups-printer.sh [USER]     (USER: who runs the tests; default: you)
#
# Each step is done only where it is missing, so a second run changes nothing.
# The privileged steps run through sudo when you are not root, as the package
# installation does. It never fails its caller: where the spooler cannot be
# set up, its last line says why, and the spooler tests skip.
set -u
export LC_ALL=C # lpstat's answers are read below
QUEUE=Pictavon-PDF
INSTANCE=pictavon
OUT=/var/spool/pictavon-pdf
CONF=/etc/cups/cups-pdf-$INSTANCE.conf
PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
user=${1:-$(id -un)}

say() { echo "setup-cups-printer: $*"; }
give_up() {
    say "the print spooler is not ready for the tests: $*"
    exit 0
}

for tool in cupsd lpadmin lpinfo lpstat cupsenable cupsaccept; do
    command -v "$tool" >/dev/null 2>&1 ||
        give_up "$tool is not installed (packages cups, printer-driver-cups-pdf; ./tools/install-deps.sh installs them)"
done
[ -e /usr/lib/cups/backend/cups-pdf ] || # only root may run it
    give_up "the cups-pdf backend is not installed (package printer-driver-cups-pdf)"

# Runs a privileged step: itself as root, through sudo otherwise.
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi
can_be_root() { # gives up where neither root nor sudo is at hand; call it outside $(...)
    if [ ${#SUDO[@]} -gt 0 ] && ! command -v sudo >/dev/null 2>&1; then
        give_up "$1 needs root, and sudo is not installed; as root run: su -c '$here/setup-cups-printer.sh $user'"
    fi
}
as_root() {
    can_be_root "$1"
    shift
    "${SUDO[@]}" "$@"
}

# The last line of a command's messages, without the notice of lpadmin that
# printer drivers are deprecated, which would hide the message that matters.
last_message() { grep -v -i -e 'deprecated' -e '^\s*$' | tail -n 1; }

scheduler_running() { lpstat -r 2>/dev/null | grep -q "is running"; }

if ! scheduler_running; then
    if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
        say "starting the CUPS scheduler (systemctl start cups)"
        as_root "starting the CUPS scheduler" systemctl start cups.service ||
            give_up "systemctl could not start cups.service"
    else
        # No systemd (a container, a chroot): the scheduler runs as a daemon of its own.
        say "starting the CUPS scheduler (cupsd)"
        as_root "starting the CUPS scheduler" mkdir -p /run/cups /var/spool/cups /var/cache/cups /var/log/cups
        as_root "starting the CUPS scheduler" cupsd || give_up "cupsd would not start"
    fi
    for _ in $(seq 1 50); do
        scheduler_running && break
        sleep 0.2
    done
    scheduler_running || give_up "the CUPS scheduler was started but does not answer"
fi

# The cups-pdf instance of the test queue and its output folder.
conf="# cups-pdf instance for Pictavon's spooler test (queue $QUEUE)
Out $OUT
AnonDirName $OUT
Label 1
UserUMask 0000
Grp lp"
if [ "$(stat -c %a "$OUT" 2>/dev/null)" != 1777 ]; then
    if ! as_root "creating $OUT" mkdir -p "$OUT" || ! as_root "creating $OUT" chmod 1777 "$OUT"; then
        give_up "could not create $OUT"
    fi
fi
if [ "$(cat "$CONF" 2>/dev/null)" != "$conf" ]; then
    say "writing $CONF"
    tmp=$(mktemp)
    printf '%s\n' "$conf" >"$tmp"
    chmod 644 "$tmp"
    as_root "writing $CONF" cp "$tmp" "$CONF" || { rm -f "$tmp"; give_up "could not write $CONF"; }
    rm -f "$tmp"
fi

# The queue itself, enabled and accepting jobs (a test stopped half-way may
# have left it rejecting them).
if ! lpstat -v "$QUEUE" 2>/dev/null | grep -q "cups-pdf:/$INSTANCE\$"; then
    ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
    [ -n "$ppd" ] || give_up "lpinfo finds no cups-pdf driver (package printer-driver-cups-pdf)"
    say "adding the queue $QUEUE"
    can_be_root "adding the queue $QUEUE"
    msg=$(as_root "adding the queue $QUEUE" lpadmin -p "$QUEUE" -E -v "cups-pdf:/$INSTANCE" -m "$ppd" \
        -o printer-error-policy=abort-job 2>&1) ||
        give_up "could not add the queue $QUEUE: $(last_message <<<"$msg")"
fi
if lpstat -p "$QUEUE" 2>/dev/null | grep -q disabled; then
    as_root "enabling the queue $QUEUE" cupsenable "$QUEUE" || give_up "cupsenable $QUEUE failed"
fi
if ! lpstat -a "$QUEUE" 2>/dev/null | grep -q "accepting requests"; then
    as_root "letting the queue $QUEUE accept jobs" cupsaccept "$QUEUE" || give_up "cupsaccept $QUEUE failed"
fi

# Print queue administration for the user who runs the tests: membership in
# the scheduler's system group (root has it anyway).
if [ "$user" != root ]; then
    group=$(awk '$1 == "SystemGroup" { for (i = 2; i <= NF; i++) if ($i != "root" && $i != "sys" && $i != "wheel") { print $i; exit } }' \
        /etc/cups/cups-files.conf 2>/dev/null)
    group=${group:-lpadmin}
    if ! id -nG "$user" 2>/dev/null | tr ' ' '\n' | grep -qx "$group"; then
        say "adding $user to the group $group, who may administer print queues (the tests add, stop and delete queues)"
        as_root "adding $user to the group $group" usermod -a -G "$group" "$user" ||
            give_up "could not add $user to the group $group"
    fi
    # The scheduler looks the group up on each request: no new login needed.
    if [ "$user" = "$(id -un)" ]; then
        msg=$(cupsaccept "$QUEUE" 2>&1) ||
            give_up "$user may not administer print queues: $(last_message <<<"$msg")"
    fi
fi

say "queue $QUEUE ready, PDF files in $OUT"
